/*
 * Drives the app on an X display with xdotool and observes it from outside: window title,
 * clipboard, screenshots and the database file. start() must come first, because it finds the
 * window id that the focus, title, geometry and screenshot helpers use. Pointer helpers turn row
 * numbers into screen positions by adding fixed layout sizes to the window's origin. For a file
 * drop, this same binary runs a second time as the drag source, and the simulated mouse drags from
 * its window to the app's.
 */
#include "uiapp.h"

#include "util/ut.h"

#include <QApplication>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <QtTest>

#include <cstdio>

namespace {

// A small window at the top-left corner that starts a drag of the files' URLs when it is
// pressed, as a file manager does.
class DragSource final : public QWidget {
public:
    explicit DragSource(QList<QUrl> u) : urls(std::move(u)) {}

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData();
        data->setUrls(urls);
        drag->setMimeData(data);
        // exec blocks in its own event loop until the drop or a cancel, so the timer below starts
        // counting only then.
        drag->exec(Qt::CopyAction);
        // The target fetches the data after the drop; stay until it has.
        QTimer::singleShot(3000, qApp, &QCoreApplication::quit);
    }

private:
    QList<QUrl> urls;
};

// Gives each call a new name (ui1, ui2, ...), since addDatabase under a name already in use would
// replace the other object's connection.
QString connectionName() {
    static int n = 0;
    return QStringLiteral("ui%1").arg(++n);
}

// The navigation bar marks the current screen with a white bar along its left edge, 52 pixels
// high a screen.
constexpr int kNavMarkHeight = 52;
// Width of the navigation bar; the folder list begins at this x, so the column positions below are
// counted from it.
constexpr int kNavWidth = 70;

} // namespace

int dragSourceMain(int argc, char* argv[]) {
    QApplication a(argc, argv);
    QList<QUrl> urls;
    // argv[1] is the --drag switch that drop() passes, so the files start at index 2.
    for (int i = 2; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource w(urls);
    w.setGeometry(0, 0, 100, 100);
    w.show();
    // drop() waits for this word before it presses the mouse. The delay gives the window time to
    // appear, and the flush is needed because output to a pipe is buffered.
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    // Ends the process even if no press ever arrives.
    QTimer::singleShot(30000, &a, &QCoreApplication::quit);
    return a.exec();
}

UiApp::UiApp() : conn(connectionName()) {
    home.writeCfg(QStringLiteral("log.level=trace\n"));
}

UiApp::~UiApp() {
    // The drag source lives on for 3 seconds after its drag to serve the data, so it is waited for
    // while the app still runs.
    if (dragSource)
        dragSource->waitForFinished(10000);
    stop();
    QSqlDatabase::removeDatabase(conn);
}

QString UiApp::logFile() const {
    return home.path() + QStringLiteral("/vesperly/log.txt");
}

QString UiApp::dbFile() const {
    return home.baseDir() + QStringLiteral("/vesperly.data");
}

bool UiApp::start() {
    app = std::make_unique<AppProcess>(home, QStringList(), x.display());
    // Forgets the window of an earlier run, whose id would otherwise pass the check below.
    win.clear();
    const bool shown = waitFor(
        [&] {
            if (app->proc().state() == QProcess::NotRunning)
                return true;
            QByteArray out;
            x.run(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(app->proc().processId())},
                  {}, &out, 5000);
            // The search can print several ids, one a line; the first is taken. Empty output still
            // splits into one empty string, so first() is valid.
            win = QString::fromLatin1(out).split(QLatin1Char('\n')).first().trimmed();
            return !win.isEmpty();
        },
        20000);
    // The wait also ends when the app exits early, and then win is empty.
    if (!shown || win.isEmpty())
        return false;
    // The first folder's items are listed once its top row can be copied: before a new home's
    // first-run data is stored there is no row at all, and once it is, the list shows it.
    const auto listed = [&] {
        if (app->proc().state() == QProcess::NotRunning)
            return false;
        QStringList conts;
        QSqlQuery q(db());
        if (q.exec(
                QStringLiteral("select cont from pk where cid=(select id from col where i=0)"))) {
            while (q.next())
                conts << q.value(0).toString();
        }
        // Without rows no key is sent; the next pass queries again, as the data may have been
        // stored since.
        if (conts.isEmpty())
            return false;
        keys({QStringLiteral("Home")});
        // The query has no order, so the copied text may match any of the folder's items.
        return conts.contains(copyCurrent());
    };
    return waitFor(listed, 30000);
}

// Does nothing without an app. If terminate() times out, the reset destroys the AppProcess, which
// kills the process.
void UiApp::stop() {
    if (app)
        app->terminate();
    app.reset();
}

// Registers the connection once and opens it whenever it is closed. A call made before the data
// folder exists gets a closed handle, and the next call tries again.
QSqlDatabase UiApp::db() {
    if (!QSqlDatabase::contains(conn)) {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        d.setDatabaseName(dbFile());
    }
    QSqlDatabase d = QSqlDatabase::database(conn);
    if (!d.isOpen())
        d.open();
    return d;
}

// Binds args to the question marks in order. A failed statement and an empty result both give an
// invalid QVariant, which toInt() turns into 0.
QVariant UiApp::one(const QString& sql, const QVariantList& args) {
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

bool UiApp::exec(const QString& sql) {
    QSqlQuery q(db());
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning() << q.lastError().text() << sql;
    return ok;
}

QString UiApp::title() const {
    QByteArray out;
    x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), win}, {}, &out);
    return QString::fromUtf8(out).trimmed();
}

// An empty title counts as idle too, including when xdotool printed nothing.
bool UiApp::idleTitle() const {
    const QString t = title();
    return t.isEmpty() || t == QLatin1String("vesperly");
}

QString UiApp::activeWindow() const {
    QByteArray out;
    x.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, {}, &out);
    return QString::fromUtf8(out).trimmed();
}

// Key strokes go to whichever window has the focus, so this precedes keys() when another window
// may hold it; --sync waits for the change.
void UiApp::focus() const {
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
    QThread::msleep(100);
}

void UiApp::keys(const QStringList& k) const {
    x.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} +
              k);
}

void UiApp::quickKeys(const QStringList& k) const {
    x.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
              k);
}

void UiApp::type(const QString& text) const {
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// Takes screen coordinates, not window ones; callers add origin() first.
void UiApp::moveTo(QPoint p) const {
    x.xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    QThread::msleep(60);
}

// The action is the xdotool command itself (click, mousedown, mouseup); button 1 is the left one,
// 3 the right.
void UiApp::button(const QString& action, int b) const {
    x.xdotool({action, QString::number(b)});
    QThread::msleep(60);
}

// Reads the KEY=value lines of the shell format: "WIDTH=800" sets the width to 800. The setters
// used don't disturb one another, so the order of the lines is free. With no output the rectangle
// stays empty at 0,0.
QRect UiApp::geometry(const QString& w) const {
    QByteArray out;
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), w}, {}, &out);
    QRect r;
    for (const QByteArray& l : out.split('\n')) {
        const int v = l.mid(l.indexOf('=') + 1).toInt();
        if (l.startsWith("X="))
            r.moveLeft(v);
        else if (l.startsWith("Y="))
            r.moveTop(v);
        else if (l.startsWith("WIDTH="))
            r.setWidth(v);
        else if (l.startsWith("HEIGHT="))
            r.setHeight(v);
    }
    return r;
}

int UiApp::width() const {
    return geometry(win).width();
}

QPoint UiApp::origin() const {
    return geometry(win).topLeft();
}

// Finds a second visible window of the app, such as a dialog; needs a started app, because it
// reads the process id.
QString UiApp::otherWindow() const {
    QByteArray out;
    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
           QString::number(app->proc().processId())},
          {}, &out, 5000);
    for (const QByteArray& l : out.split('\n')) {
        const QString w = QString::fromLatin1(l).trimmed();
        if (!w.isEmpty() && w != win)
            return w;
    }
    return QString();
}

QString UiApp::copyCurrent(const QString& combo) const {
    // The "-" is a marker: once the clipboard reads differently, the copy has arrived. When
    // nothing is copied within 5 seconds, "-" itself is returned. The keys are sent once; only the
    // reading repeats.
    x.clipText(QStringLiteral("-"));
    keys({combo});
    QString s;
    waitFor(
        [&] {
            s = QString::fromUtf8(x.readClip());
            return s != QLatin1String("-");
        },
        5000);
    return s;
}

QString UiApp::detailText() const {
    // Selects everything in whatever has the focus, so the detail text must have it.
    keys({QStringLiteral("ctrl+a")});
    return copyCurrent(QStringLiteral("ctrl+c"));
}

bool UiApp::shows(const QString& text, int timeoutMs) const {
    // Each try is a full copy that can take 5 seconds itself, so the call may outlast timeoutMs.
    return waitFor([&] { return detailText() == text; }, timeoutMs);
}

QByteArray UiApp::screenshot() const {
    QByteArray png;
    x.run(QStringLiteral("import"), {QStringLiteral("-window"), win, QStringLiteral("png:-")}, {},
          &png);
    return png;
}

int UiApp::currentScreen() const {
    const QImage img = QImage::fromData(screenshot(), "PNG");
    for (int screen = 0; screen < 2; ++screen) {
        // Samples the middle of each mark, y = 26 for screen 0 and 78 for screen 1. An unreadable
        // screenshot has height 0, fails the test on y and ends in -1.
        const int y = kNavMarkHeight * screen + kNavMarkHeight / 2;
        if (y < img.height() && qGray(img.pixel(1, y)) > 200)
            return screen;
    }
    return -1;
}

bool UiApp::showBooks() const {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Focus is set anew before each Tab, since a stroke sent to another window would be lost.
        focus();
        keys({QStringLiteral("Tab")});
        if (waitFor([&] { return currentScreen() == 1; }, 5000))
            return true;
    }
    return false;
}

// From the navigation bar to the white item list, along the top edge of the search field.
int UiApp::colWidth() const {
    // Measured once and then kept, so later calls need no screenshot.
    if (colW > 0)
        return colW;
    const QImage img = QImage::fromData(screenshot(), "PNG");
    // Starts 50 pixels into the folder column and takes the first light pixel as its end: one at x
    // = 230 gives 230 - 70 = 160.
    for (int px = kNavWidth + 50; px < img.width(); ++px) {
        if (qGray(img.pixel(px, 5)) > 200)
            return colW = px - kNavWidth;
    }
    // This fallback is not stored, so the next call measures again.
    return 160;
}

// The folder rows start under the search field (40) and the "Add Folder" header (30); each row is
// 50 high; the right 60 pixels of the folder list are the stroke area.
QPoint UiApp::folderRow(int row) const {
    // The last 25 aims at the middle of a row: row 0 is at y = 95, row 2 at 195, both below the
    // window's top.
    return origin() + QPoint(kNavWidth + 50, 40 + 30 + 50 * row + 25);
}

QPoint UiApp::strokeStart(int row) const {
    // Lands 8 pixels inside the stroke area: with a column of 160, the area starts at x = 170 and
    // the point is 178.
    return origin() + QPoint(kNavWidth + colWidth() - 60 + 8, 40 + 30 + 50 * row + 25);
}

// The menu opens at the pointer; its entries are 40 high with a separator of 13 after the first.
void UiApp::menuEntry(QPoint p, int n) const {
    moveTo(p);
    button(QStringLiteral("click"), 3);
    QThread::msleep(400);
    // Aims at the middle of an entry: 20 for the first, 40 + 13 + 20 = 73 for the second. Any n
    // other than 0 picks the second.
    moveTo(p + QPoint(30, n == 0 ? 20 : 73));
    button(QStringLiteral("click"), 1);
    QThread::msleep(400);
}

void UiApp::stroke(int row, int b) const {
    const QPoint p = strokeStart(row);
    moveTo(p);
    button(QStringLiteral("mousedown"), b);
    // Moves in steps of 10 pixels with the button held, so the app receives a series of motions
    // rather than one jump.
    for (int d = 10; d <= 40; d += 10)
        moveTo(p + QPoint(d, 2));
    button(QStringLiteral("mouseup"), b);
    QThread::msleep(200);
}

bool UiApp::drop(const QStringList& files) {
    // The earlier source must end first: its window covers the same corner, and replacing the
    // pointer would destroy a QProcess that is still running.
    if (dragSource)
        dragSource->waitForFinished(10000);
    dragSource = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    dragSource->setProcessEnvironment(env);
    dragSource->start(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--drag")} + files);
    // Without "ready" in 10 seconds it gives up before touching the mouse.
    if (!dragSource->waitForReadyRead(10000) ||
        !dragSource->readAllStandardOutput().contains("ready"))
        return false;
    const QPoint target = origin() + QPoint(500, 300);
    // The middle of the source's window, which dragSourceMain puts at 0,0 with a size of 100 by
    // 100.
    moveTo(QPoint(50, 50));
    button(QStringLiteral("mousedown"), 1);
    // Ten even steps to the target: for a target of 500,300, step 5 is at 275,175.
    for (int i = 1; i <= 10; ++i)
        moveTo(QPoint(50 + (target.x() - 50) * i / 10, 50 + (target.y() - 50) * i / 10));
    QThread::msleep(200);
    button(QStringLiteral("mouseup"), 1);
    // True says the gesture was made, not that the app took the files.
    return true;
}

int rowsWith(UiApp& ui, const QString& text) {
    return ui.one(QStringLiteral("select count(*) from pk where cont=?"), {text}).toInt();
}

QString bigClippings(const QString& dir, int n) {
    QString s;
    // Location and number change with i, so no two entries are alike: the first has #1-2 and
    // number 0, the next #2-3 and number 1.
    for (int i = 0; i < n; ++i)
        s += QStringLiteral(
                 "\uFEFF忙碌的书 (某人)\n- 您在位置 #%1-%2的标注 | 添加于 2017年5月23日星期二 "
                 "下午9:05:10\n\n第 %3 条很长的标注，用来让数据库忙上一阵。\n==========\n")
                 .arg(i + 1)
                 .arg(i + 2)
                 .arg(i);
    const QString path = dir + QStringLiteral("/My Clippings.txt");
    ut::file::writeText(path, s, ut::PERM_DATA);
    return path;
}

QByteArray vyData(const QString& text) {
    // Id128 gives 32 hex digits without braces or hyphens; the three numbers and the text follow
    // in this fixed order.
    QByteArray p = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    ut::byte::writeUInt(&p, 0); // not encrypted
    ut::byte::writeUInt(&p, 0); // no images
    ut::byte::writeUInt(&p, 0); // no main image
    p += text.toUtf8();
    // qCompress puts the uncompressed length in four bytes before the zlib data, the form
    // qUncompress expects.
    return qCompress(p, 9);
}
