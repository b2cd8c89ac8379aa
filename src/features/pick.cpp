#include "features/pick.h"

#include "platform/globalhotkey.h"
#include "util/ut.h"

#include <QDir>
#include <QFile>

GlobalHotkey* hk_pk = nullptr;
GlobalHotkey* hk_change_wallpaper = nullptr;

QString savePickedImage(const QImage& image, const QString& imgDir, QString* error) {
    const QString stamp = ut::time::getCurrentTimeStr();
    // From the same moment as the stamp, so a pick at midnight on New Year's Eve files under
    // the year its name says.
    const QString year = stamp.left(4);
    const QString dir = imgDir + QLatin1Char('/') + year;
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return {};
    }
    const QString size = QStringLiteral(".%1.%2.png").arg(image.width()).arg(image.height());
    for (int n = 0;; ++n) {
        const QString name = stamp + (n ? QLatin1Char('_') + QString::number(n) : QString()) + size;
        QFile f(dir + QLatin1Char('/') + name);
        // NewOnly creates the file or fails when it exists, in one step.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (f.exists())
                continue;
            *error = f.errorString();
            return {};
        }
        const bool encoded = image.save(&f, "PNG");
        f.close(); // flushes: a full disk shows here
        if (!encoded || f.error() != QFileDevice::NoError) {
            *error = f.error() != QFileDevice::NoError ? f.errorString()
                                                       : QStringLiteral("PNG encoding failed");
            f.remove();
            return {};
        }
        f.setPermissions(ut::PERM_DATA);
        return year + QLatin1Char('/') + name;
    }
}
