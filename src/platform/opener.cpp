/*
 * Opens files in outside programs and shows them in the file manager. openFile and openImage
 * choose a program and pass it to start, which reports failures and leaves the launch itself to
 * startAsUser. The vi setting takes a detour: a small script is written to cfg.tmp_dir and run in
 * the first terminal that starts. reveal asks the file manager over D-Bus and falls back to
 * xdg-open on the folder when the bus is missing or the call fails.
 */
#include "platform/opener.h"

#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

Opener opener;

namespace {

const QString DEFAULT_EDITOR = QStringLiteral("TextEdit");
const QString VI_EDITOR = QStringLiteral("vi");
const QString VI_SCRIPT = QStringLiteral("vi.command");
const QString XDG_OPEN = QStringLiteral("xdg-open");

} // namespace

// For example, it's becomes 'it'\''s': the quoted part is closed, an escaped quote is added, and a
// new quoted part begins.
QString Opener::shellQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString Opener::viScript(const QString& path) {
    const QString p = shellQuote(path);
    // The path must arrive already quoted, since it becomes shell source here. The -- keeps a name
    // that starts with a dash from being read as an option.
    return QStringLiteral("#!/bin/sh\n"
                          "if command -v vim >/dev/null 2>&1; then\n"
                          "    exec vim -- %1\n"
                          "fi\n"
                          "exec vi -- %1\n")
        .arg(p);
}

bool Opener::startAsUser(const QString& program, const QStringList& args,
                         const QProcessEnvironment& env, qint64* pid) {
    // Looked up before the launch because startDetached only starts /bin/sh, which would succeed
    // even for a missing program. A name with a slash is taken as a path, and any other is
    // searched for in PATH.
    const QString found = program.contains(QLatin1Char('/'))
                              ? (QFileInfo(program).isExecutable() ? program : QString())
                              : QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return false;
    // The shell sets the mask back and becomes the program (same process).
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    // After -c and the command text, the shell takes found as $0 and args as "$@", so their
    // contents are never parsed as shell code. The mask is written as four octal digits, for
    // example 0022. Because exec keeps the process, the pid handed back is that of the program
    // itself.
    p.setArguments(QStringList{QStringLiteral("-c"),
                               QStringLiteral("umask %1 && exec \"$0\" \"$@\"")
                                   .arg(userFileMask(), 4, 8, QLatin1Char('0')),
                               found} +
                   args);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    return p.startDetached(pid);
}

bool Opener::start(const QString& program, const QStringList& args, bool report) {
    qint64 pid = 0;
    if (startAsUser(program, args, QProcessEnvironment::systemEnvironment(), &pid)) {
        LOG_DEBUG(
            QStringLiteral("started %1 %2 pid %3").arg(program, ut::str::listToStr(args)).arg(pid));
        return true;
    }
    // openInTerminal passes false to try one terminal after another without an error for each.
    if (report) {
        logger.error(QStringLiteral("cannot start %1 %2").arg(program, ut::str::listToStr(args)));
        st(1, QObject::tr("Cannot start %1").arg(program));
    }
    return false;
}

bool Opener::hasTextEditor() {
    // The desktop's default application for plain text, as xdg-open finds it. Without
    // xdg-mime nothing can be told: xdg-open is tried all the same.
    QProcess q;
    q.start(QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!q.waitForStarted(3000))
        return true;
    // The caller is blocked while this runs, so the wait is bounded. A hung xdg-mime is killed and
    // counts as "cannot tell", which lets openFile go on to xdg-open.
    if (!q.waitForFinished(5000)) {
        q.kill();
        q.waitForFinished(1000);
        return true;
    }
    return !q.readAllStandardOutput().trimmed().isEmpty();
}

bool Opener::openFile(const QString& path) {
    const QString editor = cfg.editor.trimmed();
    if (editor == VI_EDITOR) {
        const QString script = cfg.tmp_dir + QLatin1Char('/') + VI_SCRIPT;
        // The terminal runs the script by its path, so the file needs the execute permission.
        const QString err = ut::file::writeData(script, viScript(path).toUtf8(), ut::PERM_EXEC);
        if (!err.isEmpty()) {
            logger.error(QStringLiteral("write %1 error %2").arg(script, err));
            st(1, QObject::tr("Cannot write %1").arg(script));
            return false;
        }
        return openInTerminal(script);
    }
    if (editor.isEmpty() || editor == DEFAULT_EDITOR) {
        if (!hasTextEditor()) {
            logger.warn(QStringLiteral("no application for text/plain: %1 not opened").arg(path));
            st(1, QObject::tr("No text editor was found. Choose the program that edits items "
                              "under Settings → Editor."));
            return false;
        }
        return start(XDG_OPEN, {path});
    }
    // The setting is one program name and is not split at spaces: "gedit -w" would be looked up as
    // a program of that whole name.
    return start(editor, {path});
}

bool Opener::openInTerminal(const QString& script) {
    // Debian's alternative names the user's terminal; xterm is the one found almost everywhere.
    if (start(QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e"), script}, false))
        return true;
    if (start(QStringLiteral("xterm"), {QStringLiteral("-e"), script}, false))
        return true;
    logger.error(
        QStringLiteral("cannot start a terminal (x-terminal-emulator, xterm) for %1").arg(script));
    st(1, QObject::tr("Cannot start a terminal"));
    return false;
}

bool Opener::openImage(const QString& path) {
    return start(XDG_OPEN, {ut::file::localPath(path)});
}

void Opener::reveal(const QString& pathOrUrl) {
    const QString path = ut::file::localPath(pathOrUrl);
    LOG_DEBUG(QStringLiteral("openDir %1").arg(path));
    QDBusConnection bus = QDBusConnection::sessionBus();
    QCoreApplication* application = QCoreApplication::instance();
    if (!bus.isConnected() || !application) {
        revealInFolder(path);
        return;
    }
    QDBusMessage msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // Full encoding keeps special characters valid in the URI, so "a b.txt" is sent as
    // "a%20b.txt".
    msg << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // A file manager may take a while to start on activation: never wait for it on the GUI
    // thread. The watcher lives on the GUI thread, whose event loop delivers the answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 10000));
    watcher->moveToThread(application->thread());
    // With application as the context object the lambda runs on the GUI thread. It holds its own
    // copy of path, since reveal has returned by then.
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, application, [this, watcher, path] {
            const QDBusPendingReply<> reply = *watcher;
            if (reply.isError()) {
                LOG_DEBUG(QStringLiteral("ShowItems %1: %2").arg(path, reply.error().message()));
                revealInFolder(path);
            }
            watcher->deleteLater();
        });
}

void Opener::revealInFolder(const QString& path) {
    const QFileInfo fi(path);
    // A folder is opened itself; for anything else, a path that does not exist included, the
    // parent is opened: /a/b.txt opens /a.
    start(XDG_OPEN, {fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath()});
}
