/*
 * Picks a way to set the wallpaper from the session's desktop names and the installed programs,
 * then carries it out. sessionBackend feeds the environment to choose, and apply takes the
 * resulting Backend and branches to command-line tools or, for Plasma, to a D-Bus call. Failures
 * travel back as plain text, so an empty string means success all the way up. Nothing is kept
 * between calls, and the calling thread blocks while a tool or the bus answers.
 */
#include "platform/wallpaper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace wallpaper {

namespace {

// How long a desktop's tool may take to answer.
constexpr int kToolTimeoutMs = 10000;

// In what run returns, error is empty exactly when ok is true, so callers can pass error on as
// their own result.
struct Run {
    bool ok = false;
    QString out;
    QString error;
};

// No shell is involved, so a path with spaces stays one argument. Start and finish each get the
// full kToolTimeoutMs, so a slow tool can take longer than that in total.
Run run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(kToolTimeoutMs)) {
        r.error = QStringLiteral("%1 did not start").arg(program);
        return r;
    }
    if (!p.waitForFinished(kToolTimeoutMs)) {
        // kill only requests the end; the short wait lets the process go before p is destroyed.
        p.kill();
        p.waitForFinished(1000);
        r.error = QStringLiteral("%1 did not answer").arg(program);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // The tool's own error text is preferred. A silent exit with code 1 gives "gsettings ended
    // with status 1", so a failure never leaves error empty.
    if (!r.ok)
        r.error = err.isEmpty()
                      ? QStringLiteral("%1 ended with status %2").arg(program).arg(p.exitCode())
                      : err;
    return r;
}

QString gsettingsSet(const QString& schema, const QString& key, const QString& value) {
    return run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value}).error;
}

// Asking for the range of a key the schema lacks fails, so the exit status answers without
// changing a setting.
bool gsettingsHasKey(const QString& schema, const QString& key) {
    return run(QStringLiteral("gsettings"), {QStringLiteral("range"), schema, key}).ok;
}

QString fileUri(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString applyGnome(const QString& path) {
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const QString uri = fileUri(path);
    QString err = gsettingsSet(schema, QStringLiteral("picture-uri"), uri);
    if (!err.isEmpty())
        return err;
    // GNOME 42 and later draw picture-uri-dark under the dark style.
    if (gsettingsHasKey(schema, QStringLiteral("picture-uri-dark")))
        err = gsettingsSet(schema, QStringLiteral("picture-uri-dark"), uri);
    // err is still empty when the dark key is absent, so only a failed write of that key stops
    // here.
    if (!err.isEmpty())
        return err;
    // "none" shows no picture at all.
    const Run options = run(QStringLiteral("gsettings"),
                            {QStringLiteral("get"), schema, QStringLiteral("picture-options")});
    // gsettings prints a string in single quotes with a line end, hence the trim and the quotes
    // compared. Other picture modes are left alone, and a failed read is passed over because the
    // picture is already set.
    if (options.ok && options.out.trimmed() == QLatin1String("'none'"))
        err = gsettingsSet(schema, QStringLiteral("picture-options"), QStringLiteral("zoom"));
    return err;
}

QString applyPlasma(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no session bus");
    QDBusMessage msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    msg << plasmaScript(path);
    // A timeout comes back as an error message too, so the one test below covers it.
    const QDBusMessage reply = bus.call(msg, QDBus::Block, kToolTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return QString();
}

QString applyXfce(const QString& path) {
    const QString xfconf = QStringLiteral("xfconf-query");
    const QString channel = QStringLiteral("xfce4-desktop");
    const Run list = run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-l")});
    if (!list.ok)
        return list.error;
    QStringList props;
    for (const QString& line : list.out.split(QLatin1Char('\n'))) {
        const QString p = line.trimmed();
        if (p.endsWith(QLatin1String("/last-image")))
            props << p;
    }
    if (props.isEmpty()) {
        // A desktop never configured: its first monitor's first workspace.
        return run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-p"),
                            QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image"),
                            QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                            QStringLiteral("-s"), path})
            .error;
    }
    // These properties exist already, so -n and -t are not needed. The first failure ends the
    // loop, and properties written before it keep the new image.
    for (const QString& p : props) {
        const QString err = run(xfconf, {QStringLiteral("-c"), channel, QStringLiteral("-p"), p,
                                         QStringLiteral("-s"), path})
                                .error;
        if (!err.isEmpty())
            return err;
    }
    return QString();
}

} // namespace

// "ubuntu:GNOME" becomes UBUNTU and GNOME, which gives Backend::Gnome if gsettings is there. The
// order of the tests decides, not that of the list: a session naming both Cinnamon and GNOME gets
// Cinnamon. A desktop whose tool is missing falls through to feh, then nitrogen.
Backend choose(const QString& currentDesktop,
               const std::function<bool(const QString&)>& hasProgram) {
    const QStringList names = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const auto named = [&names](std::initializer_list<const char*> any) {
        for (const char* n : any)
            if (names.contains(QLatin1String(n)))
                return true;
        return false;
    };
    const bool gsettings = hasProgram(QStringLiteral("gsettings"));
    if (named({"X-CINNAMON", "CINNAMON"}) && gsettings)
        return Backend::Cinnamon;
    if (named({"MATE"}) && gsettings)
        return Backend::Mate;
    if (named({"GNOME", "UNITY", "BUDGIE", "GNOME-FLASHBACK"}) && gsettings)
        return Backend::Gnome;
    // No program is looked for, since Plasma is reached over D-Bus; a missing session bus shows
    // only in applyPlasma.
    if (named({"KDE"}))
        return Backend::Plasma;
    if (named({"XFCE"}) && hasProgram(QStringLiteral("xfconf-query")))
        return Backend::Xfce;
    if (hasProgram(QStringLiteral("feh")))
        return Backend::Feh;
    if (hasProgram(QStringLiteral("nitrogen")))
        return Backend::Nitrogen;
    return Backend::None;
}

Backend sessionBackend() {
    return choose(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), [](const QString& program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    });
}

QString name(Backend b) {
    switch (b) {
    case Backend::None:
        return QStringLiteral("none");
    case Backend::Gnome:
        return QStringLiteral("GNOME");
    case Backend::Cinnamon:
        return QStringLiteral("Cinnamon");
    case Backend::Mate:
        return QStringLiteral("MATE");
    case Backend::Plasma:
        return QStringLiteral("KDE Plasma");
    case Backend::Xfce:
        return QStringLiteral("Xfce");
    case Backend::Feh:
        return QStringLiteral("feh");
    case Backend::Nitrogen:
        return QStringLiteral("nitrogen");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new Backend has no case.
    return QString();
}

QString plasmaScript(const QString& path) {
    // A one-element JSON array, its brackets dropped, is the path as a quoted JavaScript string.
    QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{fileUri(path)}).toJson(QJsonDocument::Compact));
    quoted = quoted.mid(1, quoted.size() - 2);
    return QStringLiteral(
               "var all = desktops();\n"
               "for (var i = 0; i < all.length; i++) {\n"
               "    var d = all[i];\n"
               "    d.wallpaperPlugin = \"org.kde.image\";\n"
               "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
               "    d.writeConfig(\"Image\", %1);\n"
               "}\n")
        .arg(quoted);
}

// MATE, Xfce, feh and nitrogen take the plain path, the others a file URI. Installed programs are
// not checked again: a missing one returns "did not start".
QString apply(Backend b, const QString& path) {
    switch (b) {
    case Backend::None:
        return QStringLiteral("no way to set the wallpaper on this desktop");
    case Backend::Gnome:
        return applyGnome(path);
    case Backend::Cinnamon:
        return gsettingsSet(QStringLiteral("org.cinnamon.desktop.background"),
                            QStringLiteral("picture-uri"), fileUri(path));
    case Backend::Mate:
        return gsettingsSet(QStringLiteral("org.mate.background"),
                            QStringLiteral("picture-filename"), path);
    case Backend::Plasma:
        return applyPlasma(path);
    case Backend::Xfce:
        return applyXfce(path);
    case Backend::Feh:
        return run(QStringLiteral("feh"), {QStringLiteral("--bg-fill"), path}).error;
    case Backend::Nitrogen:
        return run(QStringLiteral("nitrogen"),
                   {QStringLiteral("--set-zoom-fill"), QStringLiteral("--save"), path})
            .error;
    }
    return QString();
}

} // namespace wallpaper
