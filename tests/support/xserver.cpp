/*
 * Runs a private Xvfb and the X tools that act on it. The constructor reads the display number
 * from the server's output and opens an xcb connection; a non-empty disp marks the server as
 * usable. Every tool goes through run(), which gives it that display. The clipboard writers use
 * run() to start xclip and then watch the selection's owner over the xcb connection until the
 * change has really happened.
 */
#include "xserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

XServer::XServer() {
    // -displayfd: the server takes the first free display and writes its number to stdout.
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24")});
    if (!xvfb.waitForStarted(10000))
        return;
    QByteArray out;
    // The number may arrive in pieces, so reading goes on to the line end: "1" followed by "2\n"
    // must give display 12, not 1. If the server ends or stays silent for 15 s, the number does
    // not parse and disp stays empty.
    while (!out.contains('\n') && xvfb.waitForReadyRead(15000))
        out += xvfb.readAllStandardOutput();
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (!ok)
        return;
    disp = QLatin1Char(':') + QString::number(n);
    conn = xcb_connect(disp.toLatin1().constData(), nullptr);
    // xcb_connect() returns an object even on failure, and that too must be released, so conn is
    // kept for the destructor while the cleared disp reports the failure.
    if (xcb_connection_has_error(conn)) {
        disp.clear();
        return;
    }
    // The 9 is the length of "CLIPBOARD", and the 0 asks the server to create the atom if it does
    // not exist yet. xcb replies are allocated with malloc, hence std::free as the deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 9, "CLIPBOARD"), nullptr), &std::free);
    clipboardAtom = atom ? atom->atom : 0;
}

XServer::~XServer() {
    if (conn)
        xcb_disconnect(conn);
    if (xvfb.state() != QProcess::NotRunning) {
        // A polite end first, so that the server can remove its lock file and socket; it is killed
        // only after 5 s.
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000)) {
            xvfb.kill();
            xvfb.waitForFinished(5000);
        }
    }
}

int XServer::run(const QString& program, const QStringList& args, const QByteArray& input,
                 QByteArray* output, int timeoutMs) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), disp);
    p.setProcessEnvironment(env);
    // A tool that leaves a child behind (xclip serving the clipboard) must not keep our pipes.
    if (!output)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Three things end the loop: the tool finishing, a process error, or the timeout. Which one it
    // was is decided afterwards from the process state.
    QEventLoop loop;
    QObject::connect(&p, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return -1;
    if (!input.isEmpty())
        p.write(input);
    // A tool that reads standard input, such as xclip -i, waits for its end, so the channel is
    // closed even when there is no input.
    p.closeWriteChannel();
    // A quick tool may have finished during the waiting above. Its signal has then already passed,
    // and the loop would run on until the timeout.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int XServer::xdotool(const QStringList& args) const {
    return run(QStringLiteral("xdotool"), args);
}

quint32 XServer::clipboardOwner() const {
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> r(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboardAtom), nullptr),
        &std::free);
    return r ? r->owner : 0;
}

bool XServer::clipWith(const QStringList& args, const QByteArray& input, const QByteArray& data,
                       const QString& type) const {
    // Read before xclip starts, as the value that a new owner is compared with.
    const quint32 before = clipboardOwner();
    if (run(QStringLiteral("xclip"),
            QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard")} + args,
            input) != 0)
        return false;
    // xclip forks and takes the clipboard in the child, after the tool has returned. A new owner
    // shows that; but a new xclip may get the window id of one that has just ended, so the data
    // itself is the final word.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        // With an owner of 5 before, a 7 now is enough. Another 5 proves nothing by itself, so the
        // contents are compared. A 0 after an earlier owner means that nobody holds the clipboard
        // at the moment, and polling goes on.
        const quint32 now = clipboardOwner();
        if (now != 0 && now != before)
            return true;
        if (now == before && readClip(type) == data)
            return true;
        QThread::usleep(500);
    }
    return false;
}

bool XServer::clipText(const QString& text) const {
    return clipWith({QStringLiteral("-i")}, text.toUtf8(), text.toUtf8(),
                    QStringLiteral("UTF8_STRING"));
}

bool XServer::clipFile(const QString& path, const QString& type) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // xclip opens the path by itself; the bytes read here serve only for the comparison in
    // clipWith().
    return clipWith({QStringLiteral("-t"), type, QStringLiteral("-i"), path}, {}, f.readAll(),
                    type);
}

QByteArray XServer::readClip(const QString& type) const {
    QByteArray out;
    // xclip fails when the clipboard lacks the type, so a failed run and empty data look the same
    // to the caller.
    if (run(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type,
             QStringLiteral("-o")},
            {}, &out) != 0)
        return {};
    return out;
}

bool XServer::useForQt() const {
    if (!isRunning()) {
        qCritical("Xvfb did not start");
        return false;
    }
    qputenv("DISPLAY", disp.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
