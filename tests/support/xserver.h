#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct xcb_connection_t;

// A private X server (Xvfb) for one test, on a display number that the server picks itself.
// It ends with the object. Usable before the application object exists, so that a test can
// point Qt at it.
class XServer final {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    [[nodiscard]] bool isRunning() const { return !disp.isEmpty(); }
    // Such as ":3".
    [[nodiscard]] QString display() const { return disp; }
    // Points the Qt application still to be created at this server (DISPLAY, the xcb platform).
    // False, with a message, when the server did not start.
    [[nodiscard]] bool useForQt() const;

    // Runs an X tool (xdotool, xclip, ...) on this display and waits for it while the calling
    // thread's event loop keeps running, so that a clipboard owned by this process can answer
    // it. Returns the exit code, or -1 when the tool did not end within timeoutMs.
    int run(const QString& program, const QStringList& args, const QByteArray& input = {},
            QByteArray* output = nullptr, int timeoutMs = 15000) const;
    int xdotool(const QStringList& args) const;
    // Puts text, or a file's data with a type such as "image/png", on the clipboard through a
    // separate xclip process (which stays to serve it until another program takes it). Returns
    // once the clipboard is xclip's at the server.
    bool clipText(const QString& text) const;
    bool clipFile(const QString& path, const QString& type) const;
    // What xclip reads from the clipboard (empty when it holds nothing of that type).
    [[nodiscard]] QByteArray readClip(const QString& type = QStringLiteral("UTF8_STRING")) const;

private:
    // The window that owns the clipboard now, 0 when nobody does.
    [[nodiscard]] quint32 clipboardOwner() const;
    bool clipWith(const QStringList& args, const QByteArray& input, const QByteArray& data,
                  const QString& type) const;

    QProcess xvfb;
    QString disp;
    // A connection of our own, to watch the clipboard's owner.
    xcb_connection_t* conn = nullptr;
    quint32 clipboardAtom = 0;
};

// main() of a test that runs against a private X server: the server starts before the
// application object, and the test's own `xserver` points at it while the tests run.
#define VESPERLY_X11_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char* argv[]) {                                                             \
        XServer x;                                                                                 \
        if (!x.useForQt())                                                                         \
            return 1;                                                                              \
        xserver = &x;                                                                              \
        QGuiApplication app(argc, argv);                                                           \
        TestObject t;                                                                              \
        return QTest::qExec(&t, argc, argv);                                                       \
    }
