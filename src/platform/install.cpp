/*
 * Prefers a res_init folder beside the executable; otherwise returns the share path, unchecked, so
 * /opt/v/bin gives /opt/v/share/vesperly/res_init.
 */
#include "platform/install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resInitDir(const QString& appDir) {
    const QString dir = appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir;
    const QString beside = dir + QStringLiteral("/res_init");
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(dir + QStringLiteral("/../share/vesperly/res_init"));
}
