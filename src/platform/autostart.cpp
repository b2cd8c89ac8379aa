/*
 * Turns starting at login on and off through a desktop entry in the user's autostart folder. The
 * file itself is the only state: it is written to switch on, removed to switch off, and its
 * presence is the answer to whether it is on. The text is built from the running program's path,
 * which is shortened to a bare name where possible and then escaped for the Exec line.
 */
#include "platform/autostart.h"

#include "util/ut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace autostart {

namespace {

// An Exec argument as the desktop entry format wants it: quoted when it holds a reserved
// character (with ", `, $ and \ escaped inside the quotes), % doubled, and then the general
// escapes of a string value.
QString execArg(const QString& arg) {
    // Two passes, whose order matters: the second also doubles the backslashes the first one
    // added. So a b$c becomes "a b\$c" in quotes and ends as "a b\\$c".
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    QString a;
    for (const QChar c : arg) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\')))
            a += QLatin1Char('\\');
        a += c;
        // A single % would start a field code in an Exec line. It is not in reserved, so it does
        // not cause quoting by itself.
        if (c == QLatin1Char('%'))
            a += QLatin1Char('%');
    }
    if (quote)
        a = QLatin1Char('"') + a + QLatin1Char('"');
    QString out;
    for (const QChar c : a) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

QString entryPath() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative XDG_CONFIG_HOME falls back to .config in the home folder.
    const QString base =
        QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/vesperly.desktop");
}

QString execLine(const QString& executable) {
    const QFileInfo exe(executable);
    const QString onPath = QStandardPaths::findExecutable(exe.fileName());
    // The bare name is used only if PATH leads to this very file, links resolved.
    // canonicalFilePath is empty for a missing file, hence the last test: two empty paths would
    // compare equal.
    const bool byName = !onPath.isEmpty() &&
                        QFileInfo(onPath).canonicalFilePath() == exe.canonicalFilePath() &&
                        !exe.canonicalFilePath().isEmpty();
    // The option is added after the escaping, or its space would end up inside the quoted program
    // name.
    return execArg(byName ? exe.fileName() : exe.absoluteFilePath()) + QStringLiteral(" --hidden");
}

QString entryText(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Vesperly\n"
                          "Comment=Keeps the clipboard pick hotkey ready in the tray\n"
                          "Exec=%1\n"
                          "Icon=vesperly\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execLine(executable));
}

bool isEnabled() {
    return QFileInfo(entryPath()).isFile();
}

QString setEnabled(bool on) {
    const QString path = entryPath();
    if (!on) {
        // An entry that is already gone counts as switched off, not as a failure.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return QStringLiteral("cannot remove %1").arg(path);
        return QString();
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
    return ut::file::writeData(path, entryText(QCoreApplication::applicationFilePath()).toUtf8(),
                               ut::PERM_SHARED);
}

} // namespace autostart
