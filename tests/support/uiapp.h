#pragma once

// The real app on an X server of its own, driven as a user drives it: xdotool presses keys,
// moves and clicks the mouse and drags files onto the window; xclip reads the clipboard. What
// the window shows is read back from its state: the current row through its copy key, the
// detail view's text through Ctrl+A and Ctrl+C, the status area through the window title, the
// current screen from the navigation bar as drawn, and the database file.

#include "testenv.h"
#include "xserver.h"

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

class UiApp final {
public:
    UiApp();
    ~UiApp();
    UiApp(const UiApp&) = delete;
    UiApp& operator=(const UiApp&) = delete;

    TestHome home;
    XServer x;
    std::unique_ptr<AppProcess> app;
    QString win;
    QString conn;

    [[nodiscard]] QString logFile() const;
    [[nodiscard]] QString dbFile() const;

    // Starts the app and waits until its window lists the first folder's items (a new home's
    // first-run data is stored after the first frame, and the list shows it then).
    bool start();
    void stop();

    // The database file through a connection of the test's own.
    QSqlDatabase db();
    QVariant one(const QString& sql, const QVariantList& args = {});
    bool exec(const QString& sql);

    // The window title: the status area's text, or the program's name when it is empty.
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool idleTitle() const;
    [[nodiscard]] QString activeWindow() const;

    void focus() const;
    void keys(const QStringList& k) const;
    // Keys pressed quickly, one after another.
    void quickKeys(const QStringList& k) const;
    void type(const QString& text) const;
    void moveTo(QPoint p) const;
    void button(const QString& action, int b) const;

    [[nodiscard]] int width() const;
    // Window position on the screen.
    [[nodiscard]] QPoint origin() const;
    [[nodiscard]] QRect geometry(const QString& w) const;
    // The app's visible windows other than the main one (the picture viewer).
    [[nodiscard]] QString otherWindow() const;

    // The content of the current row, as its copy key puts it on the clipboard ("-" when the key
    // put nothing there within five seconds).
    QString copyCurrent(const QString& combo = QStringLiteral("ctrl+shift+c")) const;
    // The text the detail view shows, all of it selected and copied.
    QString detailText() const;
    // Waits until the detail view shows this text.
    bool shows(const QString& text, int timeoutMs = 10000) const;

    // Which screen the navigation bar marks as current: 0 the collections, 1 the books, -1 none
    // (as drawn).
    [[nodiscard]] int currentScreen() const;
    // Tab switches to the books screen.
    bool showBooks() const;

    // The folder list's width as drawn.
    [[nodiscard]] int colWidth() const;
    // Screen places of the collections screen.
    [[nodiscard]] QPoint folderRow(int row) const;
    [[nodiscard]] QPoint strokeStart(int row) const;
    // Opens the folder menu at p and picks its entry n (0 Edit, 1 Delete).
    void menuEntry(QPoint p, int n) const;
    void stroke(int row, int button) const;

    // Drags the files from a file-manager-like window onto the middle of the item list. The
    // source stays a few seconds to hand over the data; this returns right after the drop.
    bool drop(const QStringList& files);

    // The window as drawn.
    [[nodiscard]] QByteArray screenshot() const;

private:
    std::unique_ptr<QProcess> dragSource;
    mutable int colW = 0;
};

// The items of the database with this text.
int rowsWith(UiApp& ui, const QString& text);

// A Kindle clippings file of n notes of one book in dir, enough to keep the database worker busy.
QString bigClippings(const QString& dir, int n);

// An exchange file holding one text and no images.
QByteArray vyData(const QString& text);

// The drag source UiApp::drop starts: the test executable itself with "--drag FILE...".
int dragSourceMain(int argc, char* argv[]);

// main() of a test that drives the app: it doubles as the drag source.
#define VESPERLY_UI_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char* argv[]) {                                                             \
        if (argc > 1 && qstrcmp(argv[1], "--drag") == 0)                                           \
            return dragSourceMain(argc, argv);                                                     \
        QGuiApplication app(argc, argv);                                                           \
        TestObject t;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&t, argc, argv);                                                       \
    }
