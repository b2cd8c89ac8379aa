#include "xserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTimer>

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
    while (!out.contains('\n') && xvfb.waitForReadyRead(15000))
        out += xvfb.readAllStandardOutput();
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (ok)
        disp = QLatin1Char(':') + QString::number(n);
}

XServer::~XServer() {
    if (xvfb.state() != QProcess::NotRunning) {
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
    p.closeWriteChannel();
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

bool XServer::clipText(const QString& text) const {
    return run(QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")},
               text.toUtf8()) == 0;
}

bool XServer::clipFile(const QString& path, const QString& type) const {
    return run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-t"), type, QStringLiteral("-i"), path}) ==
           0;
}

QByteArray XServer::readClip(const QString& type) const {
    QByteArray out;
    if (run(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type,
             QStringLiteral("-o")},
            {}, &out) != 0)
        return {};
    return out;
}
