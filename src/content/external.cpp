// External editing through the temporary directory, and handing files to the desktop.
#include "content/external.h"

#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "platform/opener.h"
#include "util/ut.h"

#include <QDir>
#include <QTextDocument>
#include <QUrl>

const QRegularExpression Reg_Text_Img(QStringLiteral(".+[.](txt|png|jpg|jpeg|bmp)$"));

namespace {

const QString FILE_URL_PRE = QStringLiteral("file://");

} // namespace

void App::openInExternal(int type, const QString& img, unsigned int obj) {
    Q_UNUSED(obj)
    DB_Async.exe([type, img] {
        switch (type) {
        case 0:
            opener.openImage(img);
            break;
        case 2:
            opener.openFile(img);
            break;
        default:
            logger.warn(QStringLiteral("openInExternal unknown type %1").arg(type));
            break;
        }
    });
}

void App::openDir(const QString& path) {
    opener.reveal(path);
}

void App::plainText(const QString& html, unsigned int cbid) {
    QTextDocument doc;
    doc.setHtml(html);
    sendMsg(cbid, doc.toPlainText());
}

QStringList App::getFilesInDir(const QString& dir) {
    QString folder = dir.startsWith(FILE_URL_PRE) ? QUrl(dir).toLocalFile() : dir;
    // The window passes the folder with its trailing "/"; a bare folder name must not glue the
    // folder and the file names together.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                     QDir::Size | QDir::Reversed);
    QStringList files;
    for (const QString& name : names) {
        if (Reg_Text_Img.match(name).hasMatch())
            files << folder + name;
    }
    return files;
}
