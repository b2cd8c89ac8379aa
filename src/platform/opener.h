#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Hands files to the desktop: a text file to the configured editor, an image to the desktop's
// viewer, a file to the file manager. Every program is started detached with its arguments as
// they are, never through a shell; a program that cannot be started is logged and shown in the
// status line. Callable from any thread (revealing answers on the GUI thread).
class Opener final {
public:
    // The editor named by the "editor" setting: "TextEdit" (or nothing) is the desktop's
    // default application for the file, "vi" is vim in a terminal, anything else is the program
    // to start with the path as its only argument.
    bool openFile(const QString& path);
    // The desktop's viewer for an image; `path` may be a "file://" URL.
    bool openImage(const QString& path);
    // Shows the file selected in the file manager (org.freedesktop.FileManager1); without one,
    // opens the folder that holds it.
    void reveal(const QString& path);

    // `text` as one POSIX shell word: in single quotes, each "'" written as '\''.
    [[nodiscard]] static QString shellQuote(const QString& text);
    // The /bin/sh script that edits `path` in vim (vi where vim is missing).
    [[nodiscard]] static QString viScript(const QString& path);
    // Starts a program detached, with the file mask the process was started with (the program
    // is the user's, not the data folder's) and env; false when it is not found or does not
    // start.
    static bool startAsUser(const QString& program, const QStringList& args,
                            const QProcessEnvironment& env, qint64* pid = nullptr);

private:
    // Whether the desktop names an application for plain text files (xdg-mime).
    static bool hasTextEditor();
    // False (logged, status line) when the program cannot be started.
    bool start(const QString& program, const QStringList& args, bool report = true);
    bool openInTerminal(const QString& script);
    void revealInFolder(const QString& path);
};

extern Opener opener;
