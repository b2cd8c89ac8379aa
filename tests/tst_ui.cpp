// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// The window and the collections screen as a user meets them: the app binary runs on Xvfb with
// a temporary home and is driven with xdotool (keys, mouse, drags) and xclip (clipboard). What
// the screen shows is read back through the clipboard (the screen's copy keys copy the current
// row), the window title (the status line) and the database file. What the screen's lists hold
// and say is checked in process by the Qt Quick tests (tests/qml).
#include "core/app.h"
#include "testenv.h"
#include "util/ut.h"
#include "xserver.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// --drag FILE...: a small window at the top-left corner that starts a drag of the files' URLs
// when it is pressed, as a file manager does.
class DragSource final : public QWidget {
public:
    explicit DragSource(QList<QUrl> u) : urls(std::move(u)) {}

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData();
        data->setUrls(urls);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
        // The target fetches the data after the drop; stay until it has.
        QTimer::singleShot(3000, qApp, &QCoreApplication::quit);
    }

private:
    QList<QUrl> urls;
};

int dragSource(int argc, char* argv[]) {
    QApplication a(argc, argv);
    QList<QUrl> urls;
    for (int i = 2; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource w(urls);
    w.setGeometry(0, 0, 100, 100);
    w.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(30000, &a, &QCoreApplication::quit);
    return a.exec();
}

QString dbName() {
    static int n = 0;
    return QStringLiteral("ui%1").arg(++n);
}

// The running app with its home, its X server and its window.
class Ui final {
public:
    Ui() { home.writeCfg(QStringLiteral("log.level=trace\n")); }
    ~Ui() {
        if (dragSource)
            dragSource->waitForFinished(10000);
        stop();
        QSqlDatabase::removeDatabase(conn);
    }

    TestHome home;
    XServer x;
    std::unique_ptr<AppProcess> app;
    QString win;
    QString conn = dbName();
    mutable int colW = 0;

    [[nodiscard]] QString logFile() const {
        return home.path() + QStringLiteral("/vesperly/log.txt");
    }
    [[nodiscard]] QString dbFile() const {
        return home.baseDir() + QStringLiteral("/vesperly.data");
    }
    [[nodiscard]] int logCount(const QString& text) const { return countInFile(logFile(), text); }

    bool start() {
        app = std::make_unique<AppProcess>(home, QStringList(), x.display());
        QElapsedTimer t;
        t.start();
        win.clear();
        while (win.isEmpty() && t.elapsed() < 20000) {
            QByteArray out;
            x.run(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(app->proc().processId())},
                  {}, &out, 5000);
            win = QString::fromLatin1(out).split(QLatin1Char('\n')).first().trimmed();
            if (win.isEmpty())
                QThread::msleep(100);
        }
        // The folders have arrived once the screen has listed them: a new home's first-run
        // data comes after the first frame, and the screen then lists the folders again.
        if (win.isEmpty() || !app->waitForLog(logFile(), QStringLiteral("vesperly started")))
            return false;
        const int lists = logCount(QStringLiteral("first-run data stored")) > 0 ? 2 : 1;
        return app->waitForLog(logFile(), QStringLiteral("onGetCollects"), lists, 20000);
    }

    void stop() {
        if (app)
            app->terminate();
        app.reset();
    }

    QSqlDatabase db() {
        if (!QSqlDatabase::contains(conn)) {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            d.setDatabaseName(dbFile());
        }
        QSqlDatabase d = QSqlDatabase::database(conn);
        if (!d.isOpen())
            d.open();
        return d;
    }
    QVariant one(const QString& sql, const QVariantList& args = {}) {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant& a : args)
            q.addBindValue(a);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }
    bool exec(const QString& sql) {
        QSqlQuery q(db());
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << q.lastError().text() << sql;
        return ok;
    }

    [[nodiscard]] QString title() const {
        QByteArray out;
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), win}, {}, &out);
        return QString::fromUtf8(out).trimmed();
    }
    [[nodiscard]] QString activeWindow() const {
        QByteArray out;
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, {}, &out);
        return QString::fromUtf8(out).trimmed();
    }
    // No status text: the window then carries the program's name.
    [[nodiscard]] bool idleTitle() const {
        const QString t = title();
        return t.isEmpty() || t == QLatin1String("vesperly");
    }
    void focus() const {
        x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
        QThread::msleep(100);
    }
    void keys(const QStringList& k) const {
        x.xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} +
            k);
    }
    void type(const QString& text) const {
        x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }
    [[nodiscard]] int width() const {
        QByteArray out;
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), win}, {}, &out);
        for (const QByteArray& l : out.split('\n')) {
            if (l.startsWith("WIDTH="))
                return l.mid(6).toInt();
        }
        return 0;
    }
    // Window position on the screen.
    [[nodiscard]] QPoint origin() const {
        QByteArray out;
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), win}, {}, &out);
        QPoint p;
        for (const QByteArray& l : out.split('\n')) {
            if (l.startsWith("X="))
                p.setX(l.mid(2).toInt());
            else if (l.startsWith("Y="))
                p.setY(l.mid(2).toInt());
        }
        return p;
    }
    void moveTo(QPoint p) const {
        x.xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        QThread::msleep(60);
    }
    void button(const QString& action, int b) const {
        x.xdotool({action, QString::number(b)});
        QThread::msleep(60);
    }
    // The content of the current item row, as its copy key puts it on the clipboard.
    QString copyCurrent(const QString& combo = QStringLiteral("ctrl+shift+c")) const {
        x.clipText(QStringLiteral("-"));
        keys({combo});
        QElapsedTimer t;
        t.start();
        QString s;
        while (t.elapsed() < 5000) {
            s = QString::fromUtf8(x.readClip());
            if (s != QLatin1String("-"))
                break;
            QThread::msleep(50);
        }
        return s;
    }
    // Tab switches to the books screen, which lists its books once it is there.
    bool showBooks() const {
        const int listed = logCount(QStringLiteral("pushWork"));
        for (int attempt = 0; attempt < 3; ++attempt) {
            focus();
            keys({QStringLiteral("Tab")});
            if (app->waitForLog(logFile(), QStringLiteral("pushWork"), listed + 1, 5000))
                return true;
        }
        return false;
    }
    // The folder list's width as drawn: from the navigation bar (70) to the white item list, along
    // the top edge of the search field.
    [[nodiscard]] int colWidth() const {
        if (colW > 0)
            return colW;
        QByteArray png;
        x.run(QStringLiteral("import"), {QStringLiteral("-window"), win, QStringLiteral("png:-")},
              {}, &png);
        const QImage img = QImage::fromData(png, "PNG");
        for (int px = 70 + 50; px < img.width(); ++px) {
            if (qGray(img.pixel(px, 5)) > 200)
                return colW = px - 70;
        }
        return 160;
    }
    // Screen places of the collections screen, window coordinates: the folder rows start under the
    // search field (40) and the "Add Folder" header (30); each row is 50 high; the right 60 pixels
    // of the folder list are the stroke area.
    [[nodiscard]] QPoint folderRow(int row) const {
        return origin() + QPoint(70 + 50, 40 + 30 + 50 * row + 25);
    }
    [[nodiscard]] QPoint strokeStart(int row) const {
        return origin() + QPoint(70 + colWidth() - 60 + 8, 40 + 30 + 50 * row + 25);
    }

    // Drags the files from a file-manager-like window onto the middle of the item list. The
    // source stays a few seconds to hand over the data; this returns right after the drop.
    bool drop(const QStringList& files) {
        if (dragSource)
            dragSource->waitForFinished(10000);
        dragSource = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        dragSource->setProcessEnvironment(env);
        dragSource->start(QCoreApplication::applicationFilePath(),
                          QStringList{QStringLiteral("--drag")} + files);
        if (!dragSource->waitForReadyRead(10000) ||
            !dragSource->readAllStandardOutput().contains("ready"))
            return false;
        const QPoint target = origin() + QPoint(500, 300);
        moveTo(QPoint(50, 50));
        button(QStringLiteral("mousedown"), 1);
        for (int i = 1; i <= 10; ++i)
            moveTo(QPoint(50 + (target.x() - 50) * i / 10, 50 + (target.y() - 50) * i / 10));
        QThread::msleep(200);
        button(QStringLiteral("mouseup"), 1);
        return true;
    }
    std::unique_ptr<QProcess> dragSource;

    // The app's visible windows other than the main one (the picture viewer).
    [[nodiscard]] QString otherWindow() const {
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
    [[nodiscard]] QRect geometry(const QString& w) const {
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
    // The detail view has shown the item with this id n times.
    bool shown(unsigned int id, int n = 1) {
        return app->waitForLog(logFile(), QStringLiteral("Detail.qml op %1 ").arg(id), n, 10000);
    }

    // Opens the folder menu at p and picks its entry n (0 Edit, 1 Delete): the menu opens at the
    // pointer, its entries are 40 high with a separator of 13 after the first.
    void menuEntry(QPoint p, int n) const {
        moveTo(p);
        button(QStringLiteral("click"), 3);
        QThread::msleep(400);
        moveTo(p + QPoint(30, n == 0 ? 20 : 73));
        button(QStringLiteral("click"), 1);
        QThread::msleep(400);
    }

    void stroke(int row, int button) const {
        const QPoint p = strokeStart(row);
        moveTo(p);
        this->button(QStringLiteral("mousedown"), button);
        for (int d = 10; d <= 40; d += 10)
            moveTo(p + QPoint(d, 2));
        this->button(QStringLiteral("mouseup"), button);
        QThread::msleep(200);
    }
};

// Keys pressed quickly, one after another.
void x11Keys(Ui& ui, const QStringList& k) {
    ui.x.xdotool(
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + k);
}

// The rows of the default folder with this text.
int rowsWith(Ui& ui, const QString& text) {
    return ui.one(QStringLiteral("select count(*) from pk where cont=?"), {text}).toInt();
}

// A Kindle clippings file of n notes of one book, enough to keep the database worker busy.
QString bigClippings(const QString& dir, int n) {
    QString s;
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

// An exchange file holding one text and no images.
QByteArray vyData(const QString& text) {
    QByteArray p = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    ut::byte::writeUInt(&p, 0); // not encrypted
    ut::byte::writeUInt(&p, 0); // no images
    ut::byte::writeUInt(&p, 0); // no main image
    p += text.toUtf8();
    return qCompress(p, 9);
}

} // namespace

class TestUi final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newHomeListsFirstRunData();
    void hotkeyPickIsTheNewTopRow();
    void droppedImage();
    void exchangeFiles();
    void folders();
    void pagingWithMore();
    void newItemInTheEditor();
    void autosaveSurvivesAKill();
    void quitSavesTheEditor();
    void deleteAsksFirst();
    void encryption();
    void lockedImageTakesItsCopies();
    void copiesAndExports();
    void settingsHotkey();
    void rowTextIsSelectable();
    void detailAndViewer();
    void exchangeFilePreview();
    void tags();
    void booksAndNotes();
};

void TestUi::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

// A new home's first-run data is stored after the first frame, and the collections screen then
// lists it; the next start finds it there and stores nothing again.
void TestUi::newHomeListsFirstRunData() {
    Ui ui;
    QVERIFY(ui.start());
    QCOMPARE(ui.logCount(QStringLiteral("first-run data stored")), 1);
    QCOMPARE(ui.one(QStringLiteral("select name from col where i=0")).toString(),
             QStringLiteral("Default"));
    QStringList seeded;
    QSqlQuery q(ui.db());
    QVERIFY(q.exec(QStringLiteral("select cont from pk where cid=1")));
    while (q.next())
        seeded << q.value(0).toString();
    QVERIFY(!seeded.isEmpty());
    ui.focus();
    ui.keys({QStringLiteral("Home")});
    const QString shown = ui.copyCurrent();
    QVERIFY2(seeded.contains(shown), qPrintable(shown));

    ui.stop();
    QVERIFY(ui.start());
    QCOMPARE(ui.logCount(QStringLiteral("first-run data stored")), 1);
}

void TestUi::hotkeyPickIsTheNewTopRow() {
    Ui ui;
    QVERIFY(ui.start());
    auto inDefault = [&] {
        return ui.one(QStringLiteral("select count(*) from pk where cid=1")).toInt();
    };
    const int n = inDefault();

    QVERIFY(ui.x.clipText(QStringLiteral("first pick")));
    ui.keys({QStringLiteral("ctrl+alt+x")});
    QVERIFY(waitFor([&] { return inDefault() == n + 1; }));
    QVERIFY(waitFor([&] { return ui.title() == QLatin1String("Imported1/1"); }, 3000));
    // The status line clears itself within three seconds.
    QVERIFY(waitFor([&] { return ui.idleTitle(); }, 4500));

    QVERIFY(ui.x.clipText(QStringLiteral("second pick")));
    ui.keys({QStringLiteral("ctrl+alt+x")});
    QVERIFY(waitFor([&] { return inDefault() == n + 2; }));

    // Both picks are on top of the list, newest first.
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("Home")});
        return ui.copyCurrent() == QLatin1String("second pick");
    }));
    ui.keys({QStringLiteral("j")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("first pick"));
}

void TestUi::droppedImage() {
    Ui ui;
    QVERIFY(ui.start());
    // A folder and a file name with a blank and Chinese letters arrive percent-encoded.
    const QString dir = ui.home.path() + QStringLiteral("/拖放 目录");
    QVERIFY(QDir().mkpath(dir));
    const QString png = dir + QStringLiteral("/我的 图片 100%.png");
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(png));

    QVERIFY(ui.drop({png}));

    QVERIFY(waitFor([&] {
        return ui.one(QStringLiteral("select count(*) from pk where img like '%.64.48.png'"))
                   .toInt() == 1;
    }));
    QVERIFY(waitFor([&] { return ui.title() == QLatin1String("Imported1/1"); }, 3000));
    const QString stored =
        ui.one(QStringLiteral("select img from pk where img like '%.64.48.png'")).toString();
    QVERIFY2(stored.endsWith(QLatin1String(".64.48.png")), qPrintable(stored));

    ui.focus();
    ui.keys({QStringLiteral("Home")});
    QCOMPARE(ui.copyCurrent(QStringLiteral("ctrl+alt+c")), QStringLiteral("!(%1)").arg(stored));
}

void TestUi::exchangeFiles() {
    Ui ui;
    QVERIFY(ui.start());
    const QString vy = ui.home.path() + QStringLiteral("/交换 文件.vy");
    QCOMPARE(ut::file::writeData(vy, vyData(QStringLiteral("from another desk")), ut::PERM_DATA),
             QString());
    auto stored = [&] {
        return ui.one(QStringLiteral("select count(*) from pk where cont='from another desk'"))
            .toInt();
    };

    // Dropped, it is read and handed to the detail view (whose trace is the sign it got there),
    // never imported: no progress in the title, nothing stored.
    QStringList titles;
    QVERIFY(ui.drop({vy}));
    QVERIFY(waitFor([&] {
        titles << ui.title();
        return ui.logCount(QStringLiteral("openDetail pk")) == 1;
    }));
    // The log says how long the text is, never what it says.
    QVERIFY(countInFile(ui.logFile(), QStringLiteral("\"cont_len\":17")) >= 1);
    QCOMPARE(countInFile(ui.logFile(), QStringLiteral("from another desk")), 0);
    QThread::msleep(500);
    QCOMPARE(stored(), 0);
    for (const QString& t : titles)
        QVERIFY2(!t.startsWith(QLatin1String("Import")), qPrintable(t));

    // A file that is not an exchange file says so and imports nothing.
    const QString bad = ui.home.path() + QStringLiteral("/broken.vy");
    QCOMPARE(ut::file::writeData(bad, QByteArray("not an exchange file"), ut::PERM_DATA),
             QString());
    QVERIFY(ui.drop({bad}));
    QVERIFY(waitFor([&] { return ui.title().startsWith(QLatin1String("Failure")); }, 5000));
    // Status texts share one countdown; let this one run out before the next.
    QVERIFY(waitFor([&] { return ui.idleTitle(); }, 4500));

    // Chosen in the import dialog, it is imported into the first folder.
    const QPoint imp = ui.origin() + QPoint(35, 640 - 10 - 30 - 8 - 15);
    ui.moveTo(imp);
    ui.button(QStringLiteral("click"), 1);
    // The dialog is a window of its own; wait until it has the focus before typing into it.
    QVERIFY(waitFor([&] { return ui.activeWindow() != ui.win; }, 15000));
    QThread::msleep(1500);
    // Pasted rather than typed: typing characters the keyboard map lacks remaps keys on the fly,
    // which a busy dialog can read half-way.
    QVERIFY(ui.x.clipText(vy));
    ui.keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")});
    QThread::msleep(300);
    ui.keys({QStringLiteral("Return")});
    titles.clear();
    QVERIFY(waitFor([&] {
        titles << ui.title();
        return titles.contains(QLatin1String("Imported1/1"));
    }));
    QCOMPARE(stored(), 1);
}

void TestUi::folders() {
    Ui ui;
    QVERIFY(ui.start());
    auto folder = [&](const QString& name) {
        return ui.one(QStringLiteral("select i from col where name=?"), {name});
    };
    auto folders = [&] { return ui.one(QStringLiteral("select count(*) from col")).toInt(); };
    const int before = folders();
    ui.focus();

    // Add.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QStringLiteral("Travel"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Travel")).isValid(); }));
    QCOMPARE(folders(), before + 1);

    // A name that is taken is refused.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QStringLiteral("Default"));
    ui.keys({QStringLiteral("Return")});
    // The message goes by itself; the prompt stays for another name.
    QThread::msleep(2000);
    ui.keys({QStringLiteral("Escape")});
    QCOMPARE(folders(), before + 1);

    // So is a name longer than 30 characters, as it is when renaming.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QString(31, QLatin1Char('w')));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return ui.logCount(QStringLiteral("tipsInfo too long")) == 1; }));
    QThread::msleep(1800);
    ui.keys({QStringLiteral("Escape")});
    QCOMPARE(folders(), before + 1);

    // Rename the third row (Default, resources, Travel) through its menu.
    const int travelRow = before;
    ui.menuEntry(ui.folderRow(travelRow), 0);
    ui.keys({QStringLiteral("ctrl+a")});
    ui.type(QStringLiteral("Trips"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Trips")).isValid(); }));
    QVERIFY(!folder(QStringLiteral("Travel")).isValid());

    // Renaming it to another folder's name is refused.
    ui.menuEntry(ui.folderRow(travelRow), 0);
    ui.keys({QStringLiteral("ctrl+a")});
    ui.type(QStringLiteral("resources"));
    ui.keys({QStringLiteral("Return")});
    QThread::msleep(2000);
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(folder(QStringLiteral("Trips")).isValid());
    QCOMPARE(ui.one(QStringLiteral("select count(*) from col where name='resources'")).toInt(), 1);

    // Reorder: mark Alpha (the last row) and stroke on Trips: Alpha takes Trips' place.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QStringLiteral("Alpha"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Alpha")).isValid(); }));
    const int tripsI = folder(QStringLiteral("Trips")).toInt();
    const int alphaI = folder(QStringLiteral("Alpha")).toInt();
    ui.stroke(travelRow + 1, 1);
    ui.stroke(travelRow, 1);
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Alpha")).toInt() == tripsI; }));
    QCOMPARE(folder(QStringLiteral("Trips")).toInt(), alphaI);
    // The default folder never moves.
    ui.stroke(0, 1);
    ui.stroke(1, 1);
    QThread::msleep(800);
    QCOMPARE(folder(QStringLiteral("Default")).toInt(), 0);
    ui.stroke(1, 1); // takes the mark off again

    // Move the top item of the default folder into Trips with a right stroke; Trips can then not
    // be deleted.
    const QVariant top = ui.one(QStringLiteral("select max(id) from pk where cid=1"));
    QVERIFY(top.toInt() > 0);
    ui.moveTo(ui.folderRow(0));
    ui.button(QStringLiteral("click"), 1);
    QThread::msleep(500);
    ui.keys({QStringLiteral("Home")});
    const QVariant tripsId = ui.one(QStringLiteral("select id from col where name='Trips'"));
    ui.stroke(travelRow + 1, 3); // Trips sits one row lower since the reorder
    QVERIFY(waitFor(
        [&] { return ui.one(QStringLiteral("select cid from pk where id=?"), {top}) == tripsId; }));

    auto deleteRow = [&](int row) {
        ui.menuEntry(ui.folderRow(row), 1);
        QThread::msleep(200);
    };
    // Refused with a message (checked by the Qt Quick tests) that goes by itself.
    deleteRow(travelRow + 1);
    QThread::msleep(2000);
    deleteRow(0);
    QThread::msleep(2000);
    QCOMPARE(folders(), before + 2);
    // Alpha is empty: it goes.
    deleteRow(travelRow);
    QVERIFY(waitFor([&] { return !folder(QStringLiteral("Alpha")).isValid(); }));
    QCOMPARE(folders(), before + 1);
}

void TestUi::pagingWithMore() {
    Ui ui;
    QVERIFY(ui.start());
    ui.stop();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(ui.exec(QStringLiteral("begin")));
    QVERIFY(ui.exec(QStringLiteral("delete from pk where cid=1")));
    for (int n = 1; n <= 120; ++n)
        QVERIFY(ui.exec(
            QStringLiteral("insert into pk(id, cid, cont, time) values(%1, 1, 'item %2', %3)")
                .arg(1000 + n)
                .arg(n)
                .arg(now - (120 - n) * 60)));
    QVERIFY(ui.exec(QStringLiteral("commit")));
    ui.db().close();
    QVERIFY(ui.start());
    ui.focus();
    // The first page: the last row is the 50th.
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("End")});
        return ui.copyCurrent() == QLatin1String("item 71");
    }));

    // Past the last row the next page comes; pressing on while it is on its way asks once.
    ui.x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                  QStringLiteral("j"), QStringLiteral("j"), QStringLiteral("j")});
    // One page came, not two: the last row is the 100th.
    QThread::msleep(800);
    ui.keys({QStringLiteral("End")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 21"));
    ui.keys({QStringLiteral("j")});
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("End")});
        return ui.copyCurrent() == QLatin1String("item 1");
    }));
    // Past the very end nothing more comes, and nothing doubles.
    ui.keys({QStringLiteral("j"), QStringLiteral("j")});
    QThread::msleep(800);
    ui.keys({QStringLiteral("End")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 1"));
    ui.keys({QStringLiteral("k")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 2"));
    ui.keys({QStringLiteral("Home")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 120"));
}

// Ctrl+N opens the editor over the page; Tab indents the selected lines and keeps them
// selected, so Shift+Tab takes the tabs away again; Ctrl+W stores the item once, on top.
void TestUi::newItemInTheEditor() {
    Ui ui;
    QVERIFY(ui.start());
    const int n = ui.one(QStringLiteral("select count(*) from pk")).toInt();
    ui.focus();
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("one"));
    ui.keys({QStringLiteral("Return")});
    ui.type(QStringLiteral("two"));
    ui.keys({QStringLiteral("Return")});
    ui.type(QStringLiteral("three"));
    ui.keys({QStringLiteral("ctrl+a"), QStringLiteral("Tab"), QStringLiteral("ctrl+s")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("\tone\n\ttwo\n\tthree")) == 1; }));
    ui.keys({QStringLiteral("shift+Tab"), QStringLiteral("ctrl+w")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("one\ntwo\nthree")) == 1; }));
    QCOMPARE(ui.one(QStringLiteral("select count(*) from pk")).toInt(), n + 1);
    QThread::msleep(500);
    ui.keys({QStringLiteral("Home")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("one\ntwo\nthree"));

    // Ctrl+Return edits the current item; Ctrl+W on a new editor with nothing typed stores nothing.
    ui.keys({QStringLiteral("ctrl+Return")});
    QThread::msleep(500);
    ui.keys({QStringLiteral("ctrl+End")});
    ui.type(QStringLiteral(" four"));
    ui.keys({QStringLiteral("ctrl+w")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("one\ntwo\nthree four")) == 1; }));
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("ctrl+w")});
    QThread::msleep(800);
    QCOMPARE(ui.one(QStringLiteral("select count(*) from pk")).toInt(), n + 1);
}

// What the editor holds is stored within five seconds without a key: a kill -9 after six loses
// nothing, also while an import keeps the database worker busy, and the item is stored once.
void TestUi::autosaveSurvivesAKill() {
    Ui ui;
    QVERIFY(ui.start());
    const QString clippings = bigClippings(ui.home.path(), 20000);
    for (int busy = 0; busy < 2; ++busy) {
        const QString text = busy ? QStringLiteral("busy: typed while importing")
                                  : QStringLiteral("idle: typed and left alone");
        ui.focus();
        if (busy) {
            QVERIFY(ui.drop({clippings}));
            QThread::msleep(300);
            ui.focus();
        }
        ui.keys({QStringLiteral("ctrl+n")});
        QThread::msleep(400);
        ui.type(text.left(5));
        // Saves asked for while the add may still be unanswered.
        ui.keys({QStringLiteral("ctrl+s")});
        ui.type(text.mid(5));
        ui.keys({QStringLiteral("ctrl+s")});
        QThread::sleep(6);
        QVERIFY(waitFor([&] { return rowsWith(ui, text) == 1; }, busy ? 60000 : 3000));
        ::kill(pid_t(ui.app->proc().processId()), SIGKILL);
        ui.app->proc().waitForFinished(5000);
        ui.app.reset();
        QCOMPARE(rowsWith(ui, text), 1);
        QCOMPARE(ui.one(QStringLiteral("select count(*) from pk where cont like ?"),
                        {text.left(5) + QLatin1Char('%')})
                     .toInt(),
                 1);
        QVERIFY(ui.start());
        ui.focus();
        QVERIFY(waitFor([&] {
            ui.keys({QStringLiteral("Home")});
            return ui.copyCurrent() == text;
        }));
    }
}

// SIGTERM while the editor is open: the last typing is saved before the program ends.
void TestUi::quitSavesTheEditor() {
    Ui ui;
    QVERIFY(ui.start());
    ui.focus();
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("last words"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(ui.app->terminate(), 0);
    QVERIFY(t.elapsed() < 8000);
    ui.app.reset();
    QCOMPARE(rowsWith(ui, QStringLiteral("last words")), 1);
}

// Delete asks first: Escape keeps the item, Return deletes it.
void TestUi::deleteAsksFirst() {
    Ui ui;
    QVERIFY(ui.start());
    ui.focus();
    ui.keys({QStringLiteral("Home")});
    const QString top = ui.copyCurrent();
    QVERIFY(!top.isEmpty());
    const int n = ui.one(QStringLiteral("select count(*) from pk")).toInt();
    ui.keys({QStringLiteral("Delete")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(600);
    QCOMPARE(ui.one(QStringLiteral("select count(*) from pk")).toInt(), n);
    ui.keys({QStringLiteral("Delete")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor(
        [&] { return ui.one(QStringLiteral("select count(*) from pk")).toInt() == n - 1; }));
    QCOMPARE(rowsWith(ui, top), 0);
}

// Ctrl+E with a password shows the result for yes or no; "yes" stores it, the right password
// brings the text back, a wrong one changes nothing. Neither the text nor the password is logged.
void TestUi::encryption() {
    Ui ui;
    QVERIFY(ui.start());
    const QString text = QStringLiteral("a secret worth keeping, longer than thirty letters");
    ui.focus();
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.type(text);
    ui.keys({QStringLiteral("ctrl+w")});
    QVERIFY(waitFor([&] { return rowsWith(ui, text) == 1; }));
    const QString id = ui.one(QStringLiteral("select id from pk where cont=?"), {text}).toString();
    auto field = [&](const QString& f) {
        return ui.one(QStringLiteral("select %1 from pk where id=?").arg(f), {id});
    };
    // The row's "yes": right of the list, under the date of the top row.
    const QPoint yes = ui.origin() + QPoint(717, 64);
    auto step = [&](const QString& pw) {
        ui.keys({QStringLiteral("Home"), QStringLiteral("ctrl+e")});
        QThread::msleep(400);
        ui.type(pw);
        ui.keys({QStringLiteral("Return")});
    };
    QThread::msleep(500);
    step(QStringLiteral("pw4711"));
    QVERIFY(waitFor([&] { return ui.title() == QLatin1String("Finished"); }, 5000));
    QCOMPARE(field(QStringLiteral("jm")).toInt(), 0); // nothing stored before "yes"
    ui.moveTo(yes);
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(waitFor([&] { return field(QStringLiteral("jm")).toInt() == 1; }));
    const QString cipher = field(QStringLiteral("cont")).toString();
    QVERIFY(cipher != text && !cipher.isEmpty());

    QVERIFY(waitFor([&] { return ui.idleTitle(); }, 4500));
    ui.focus();
    step(QStringLiteral("wrong"));
    QStringList seen;
    const bool refused = waitFor(
        [&] {
            seen << ui.title();
            return seen.last() == QLatin1String("Wrong password, or the item is damaged.");
        },
        5000);
    seen.removeDuplicates();
    QVERIFY2(refused, qPrintable(seen.join(QLatin1Char('|'))));
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(400);
    ui.moveTo(yes);
    ui.button(QStringLiteral("click"), 1);
    QThread::msleep(800);
    QCOMPARE(field(QStringLiteral("cont")).toString(), cipher);
    QCOMPARE(field(QStringLiteral("jm")).toInt(), 1);

    ui.focus();
    step(QStringLiteral("pw4711"));
    QVERIFY(waitFor([&] { return ui.title() == QLatin1String("Finished"); }, 5000));
    ui.moveTo(yes);
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(waitFor([&] { return field(QStringLiteral("jm")).toInt() == 0; }));
    QCOMPARE(field(QStringLiteral("cont")).toString(), text);
    QCOMPARE(countInFile(ui.logFile(), text), 0);
    QCOMPARE(countInFile(ui.logFile(), QStringLiteral("pw4711")), 0);
}

// An item with an image: locked with "yes", its image is ciphertext under a new name that the
// row follows; unlocked for a look and answered "no" (Escape), the decrypted copy leaves the
// temporary folder at once, not at quit.
void TestUi::lockedImageTakesItsCopies() {
    Ui ui;
    QVERIFY(ui.start());
    ui.stop();
    const int year = QDate::currentDate().year();
    const QString img = QStringLiteral("%1/20240101120000.000.40.30.png").arg(year);
    const QString imgs = ui.home.baseDir() + QStringLiteral("/imgs/");
    QVERIFY(QDir().mkpath(imgs + QString::number(year)));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(imgs + img));
    QVERIFY(ui.exec(QStringLiteral("insert into pk(id, cid, cont, img, time, lst, tags) values "
                                   "(901, 1, 'a picture to lock', '%1', %2, 0, '')")
                        .arg(img)
                        .arg(QDateTime::currentSecsSinceEpoch() + 100)));
    QSqlDatabase::database(ui.conn).close();
    QVERIFY(ui.start());
    auto field = [&](const QString& f) {
        return ui.one(QStringLiteral("select %1 from pk where id=901").arg(f)).toString();
    };
    const QPoint yes = ui.origin() + QPoint(717, 64);
    auto step = [&] {
        ui.focus();
        ui.keys({QStringLiteral("Home"), QStringLiteral("ctrl+e")});
        QThread::msleep(400);
        ui.type(QStringLiteral("pw4711"));
        ui.keys({QStringLiteral("Return")});
        return waitFor([&] { return ui.title() == QLatin1String("Finished"); }, 8000);
    };
    QVERIFY(step());
    ui.moveTo(yes);
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(waitFor([&] { return field(QStringLiteral("jm")) == QLatin1String("1"); }));
    const QString locked = field(QStringLiteral("img"));
    QVERIFY(locked != img);
    QVERIFY(ut::file::toByteArray(imgs + locked).startsWith("VYC2"));
    QVERIFY(!QFile::exists(imgs + img));

    QVERIFY(waitFor([&] { return ui.idleTitle(); }, 4500));
    QVERIFY(step());
    const QString copy = ui.home.baseDir() + QStringLiteral("/tmp/") + locked;
    QVERIFY(waitFor([&] { return QFile::exists(copy); }));
    QCOMPARE(QImage(copy).size(), QSize(40, 30));
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(waitFor([&] { return !QFile::exists(copy); }, 5000));
    QCOMPARE(field(QStringLiteral("jm")), QStringLiteral("1"));
    QCOMPARE(field(QStringLiteral("img")), locked);
}

// The copy keys put the text, the image and its link on the clipboard; the item menu exports
// the current item as PDF, HTML and an exchange file.
void TestUi::copiesAndExports() {
    Ui ui;
    QVERIFY(ui.start());
    ui.stop();
    const int year = QDate::currentDate().year();
    const QString img = QStringLiteral("%1/20240101120000.000.40.30.png").arg(year);
    QVERIFY(QDir().mkpath(ui.home.baseDir() + QStringLiteral("/imgs/%1").arg(year)));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    QVERIFY(picture.save(ui.home.baseDir() + QStringLiteral("/imgs/") + img));
    QVERIFY(ui.exec(QStringLiteral("insert into pk(id, cid, cont, img, time, lst, tags) values "
                                   "(900, 1, '# Export me\nwith a picture', '%1', %2, 0, '')")
                        .arg(img)
                        .arg(QDateTime::currentSecsSinceEpoch() + 100)));
    QSqlDatabase::database(ui.conn).close();
    QVERIFY(ui.start());
    ui.focus();
    ui.keys({QStringLiteral("Home")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("# Export me\nwith a picture"));
    QCOMPARE(ui.copyCurrent(QStringLiteral("ctrl+alt+c")), QStringLiteral("!(%1)").arg(img));
    // The log has what was copied by id and length, never the text.
    QCOMPARE(countInFile(ui.logFile(), QStringLiteral("with a picture")), 0);
    QVERIFY(ui.x.clipText(QStringLiteral("-")));
    ui.keys({QStringLiteral("ctrl+super+c")});
    QVERIFY(waitFor([&] {
        return QImage::fromData(ui.x.readClip(QStringLiteral("image/png")), "PNG").size() ==
               QSize(40, 30);
    }));

    const QString files = ui.home.baseDir() + QStringLiteral("/files");
    // The menu of the top row. The arrow keys stop at its ends: many Downs reach its last entry
    // (Export VY), and Ups from there the exports above it.
    auto exportBy = [&](int ups) {
        ui.moveTo(ui.origin() + QPoint(400, 120));
        ui.button(QStringLiteral("click"), 3);
        QThread::msleep(500);
        ui.moveTo(ui.origin() + QPoint(5, 5));
        QStringList k;
        for (int i = 0; i < 20; ++i)
            k << QStringLiteral("Down");
        for (int i = 0; i < ups; ++i)
            k << QStringLiteral("Up");
        x11Keys(ui, k + QStringList{QStringLiteral("Return")});
    };
    // Item exports are named after the text's start and the id.
    auto exported = [&](const QString& ext) {
        const QStringList found = QDir(files).entryList({QStringLiteral("Export_me_*.") + ext});
        return found.isEmpty() ? QString() : files + QLatin1Char('/') + found.first();
    };
    QString pdfFile;
    exportBy(2);
    QVERIFY(waitFor([&] {
        pdfFile = exported(QStringLiteral("pdf"));
        return !pdfFile.isEmpty() && QFileInfo(pdfFile).size() > 0;
    }));
    QThread::msleep(500);
    QProcess pdf;
    pdf.start(QStringLiteral("pdftotext"), {pdfFile, QStringLiteral("-")});
    QVERIFY(pdf.waitForFinished(10000));
    QVERIFY(
        QString::fromUtf8(pdf.readAllStandardOutput()).contains(QStringLiteral("with a picture")));
    exportBy(1);
    QVERIFY(waitFor([&] { return !exported(QStringLiteral("html")).isEmpty(); }));
    QThread::msleep(300);
    const QString html = ut::file::readFile(exported(QStringLiteral("html")));
    QVERIFY(html.contains(QStringLiteral("picture")));
    // Its image lies beside it.
    QVERIFY(html.contains(QString(img).replace(QLatin1Char('/'), QLatin1Char('_'))));
    exportBy(0);
    QStringList vys;
    QVERIFY(waitFor([&] {
        vys = QDir(files).entryList({QStringLiteral("*.vy")});
        return !vys.isEmpty();
    }));
    QThread::msleep(300);
    const QByteArray raw =
        qUncompress(ut::file::toByteArray(files + QLatin1Char('/') + vys.first()));
    QVERIFY(raw.contains("with a picture"));
}

// A new hotkey set in the settings picks at once and the old one no longer does; pressing only
// Ctrl+Alt in the field changes nothing and picking keeps working.
void TestUi::settingsHotkey() {
    Ui ui;
    QVERIFY(ui.start());
    const int h = 640;
    const QString cfgFile = ui.home.path() + QStringLiteral("/vesperly.cfg");
    auto openHotkeyField = [&] {
        ui.focus();
        ui.moveTo(ui.origin() + QPoint(35, h - 25));
        ui.button(QStringLiteral("click"), 1);
        QThread::msleep(600);
        // The settings open on the data folder; Tab goes to the editor, then to the hotkey.
        ui.keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
        QThread::msleep(200);
    };
    auto count = [&] { return ui.one(QStringLiteral("select count(*) from pk")).toInt(); };
    openHotkeyField();
    ui.keys({QStringLiteral("ctrl+alt+k")});
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(waitFor(
        [&] {
            return ut::file::readFile(cfgFile).contains(QStringLiteral("hot_key_pk=Ctrl+Alt+K"));
        },
        5000));
    int n = count();
    QVERIFY(ui.x.clipText(QStringLiteral("by the old key")));
    ui.keys({QStringLiteral("ctrl+alt+x")});
    QThread::msleep(1500);
    QCOMPARE(count(), n);
    QVERIFY(ui.x.clipText(QStringLiteral("by the new key")));
    ui.keys({QStringLiteral("ctrl+alt+k")});
    QVERIFY(waitFor([&] { return count() == n + 1; }));

    openHotkeyField();
    ui.x.xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt")});
    QThread::msleep(200);
    ui.x.xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt")});
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(800);
    QVERIFY(ut::file::readFile(cfgFile).contains(QStringLiteral("hot_key_pk=Ctrl+Alt+K")));
    n = count();
    QVERIFY(ui.x.clipText(QStringLiteral("still picking")));
    ui.keys({QStringLiteral("ctrl+alt+k")});
    QVERIFY(waitFor([&] { return count() == n + 1; }));
}

// The text of a row takes the mouse: a double click selects a word, Ctrl+C copies it, and the
// list's keys still work afterwards.
void TestUi::rowTextIsSelectable() {
    Ui ui;
    QVERIFY(ui.start());
    ui.focus();
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("selectable words here"));
    ui.keys({QStringLiteral("ctrl+w")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("selectable words here")) == 1; }));
    QThread::msleep(500);
    // The first word of the top row's text, under its date.
    ui.moveTo(ui.origin() + QPoint(70 + ui.colWidth() + 10 + 30, 60));
    ui.x.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    QThread::msleep(300);
    QCOMPARE(ui.copyCurrent(QStringLiteral("ctrl+c")), QStringLiteral("selectable"));
    QCOMPARE(ui.copyCurrent(), QStringLiteral("selectable words here"));
}

// Three items, newest first: 303 with a 400x300 picture, 302 with a link to 301 and no
// picture, 301 with a 640x360 picture.
void TestUi::detailAndViewer() {
    Ui ui;
    QVERIFY(ui.start());
    ui.stop();
    const QString imgs = ui.home.baseDir() + QStringLiteral("/imgs/2024");
    QVERIFY(QDir().mkpath(imgs));
    const QString big = QStringLiteral("2024/20240101120000.000.640.360.png");
    const QString small = QStringLiteral("2024/20240101120001.000.400.300.png");
    QImage a(640, 360, QImage::Format_RGB32);
    a.fill(Qt::darkBlue);
    QVERIFY(a.save(ui.home.baseDir() + QStringLiteral("/imgs/") + big));
    QImage b(400, 300, QImage::Format_RGB32);
    b.fill(Qt::darkGreen);
    QVERIFY(b.save(ui.home.baseDir() + QStringLiteral("/imgs/") + small));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(ui.exec(QStringLiteral("delete from pk")));
    QVERIFY(ui.exec(QStringLiteral("insert into pk(id, cid, cont, img, time) values"
                                   "(301, 1, 'first with a picture', '%1', %3),"
                                   "(302, 1, '![301:see the first one] and more', '', %4),"
                                   "(303, 1, 'third with a picture', '%2', %5)")
                        .arg(big, small)
                        .arg(now - 300)
                        .arg(now - 200)
                        .arg(now - 100)));
    ui.db().close();
    QVERIFY(ui.start());
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("Home")});
        return ui.copyCurrent() == QLatin1String("third with a picture");
    }));

    // Space shows the item; Ctrl+J and Ctrl+K step, and the list follows.
    ui.keys({QStringLiteral("space")});
    QVERIFY(ui.shown(303));
    ui.keys({QStringLiteral("ctrl+j")});
    QVERIFY(ui.shown(302));
    ui.keys({QStringLiteral("ctrl+j")});
    QVERIFY(ui.shown(301));
    ui.keys({QStringLiteral("ctrl+k")});
    QVERIFY(ui.shown(302, 2));
    // The link names item 301; Left comes back.
    QThread::msleep(300);
    ui.moveTo(ui.origin() + QPoint(70 + 10 + 10 + 30, 10 + 10));
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(ui.shown(301, 2));
    ui.keys({QStringLiteral("Left")});
    QVERIFY(ui.shown(302, 3));
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(300);
    QCOMPARE(ui.copyCurrent(), QStringLiteral("![301:see the first one] and more"));

    // Return shows the pictures on a dark surface that covers the window.
    ui.keys({QStringLiteral("Home"), QStringLiteral("Return")});
    QString viewer;
    QVERIFY(waitFor([&] { return !(viewer = ui.otherWindow()).isEmpty(); }));
    QVERIFY(waitFor([&] { return ui.geometry(viewer) == ui.geometry(ui.win); }));
    // The picture as the screen shows it: the box of its colour in a capture of the viewer.
    QImage shot;
    auto size = [&](const QColor& colour) {
        const QString png = ui.home.path() + QStringLiteral("/viewer.png");
        if (ui.x.run(QStringLiteral("import"), {QStringLiteral("-window"), viewer, png}) != 0 ||
            !shot.load(png))
            return QSize();
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                        qAbs(c.blue() - colour.blue()) <
                    24)
                    box |= QRect(x, y, 1, 1);
            }
        return box.size();
    };
    auto near = [](const QSize& a, const QSize& b) {
        return qAbs(a.width() - b.width()) <= 2 && qAbs(a.height() - b.height()) <= 2;
    };
    const QColor green(Qt::darkGreen), blue(Qt::darkBlue);
    QVERIFY(waitFor([&] { return near(size(green), QSize(400, 300)); }));
    QVERIFY(qGray(shot.pixel(5, 5)) < 40);
    ui.x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), viewer});
    ui.keys({QStringLiteral("equal"), QStringLiteral("equal")});
    QVERIFY(waitFor([&] { return near(size(green), QSize(576, 432)); }, 3000));
    const QStringList less = QVector<QString>(14, QStringLiteral("minus")).toList();
    ui.keys(less);
    QVERIFY(waitFor([&] { return near(size(green), QSize(200, 150)); }, 3000));
    ui.keys({QStringLiteral("0")});
    QVERIFY(waitFor([&] { return near(size(green), QSize(400, 300)); }, 3000));
    // J passes over the item without pictures to the next one that has them.
    ui.keys({QStringLiteral("j")});
    QVERIFY(waitFor([&] { return near(size(blue), QSize(640, 360)); }, 3000));
    ui.x.clipText(QStringLiteral("-"));
    ui.keys({QStringLiteral("ctrl+alt+c")});
    QVERIFY(waitFor([&] { return ui.x.readClip() == QStringLiteral("!(%1)").arg(big).toUtf8(); },
                    3000));
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(waitFor([&] { return ui.otherWindow().isEmpty(); }, 3000));
    ui.focus();
    QCOMPARE(ui.copyCurrent(), QStringLiteral("first with a picture"));
}

// A second start hands its ".vy" file to the running app, which shows it; "Import" stores it
// once and the new item is the first folder's top row.
void TestUi::exchangeFilePreview() {
    Ui ui;
    QVERIFY(ui.start());
    const QString vy = ui.home.path() + QStringLiteral("/handed.vy");
    QCOMPARE(ut::file::writeData(vy, vyData(QStringLiteral("handed over by a second start")),
                                 ut::PERM_DATA),
             QString());
    auto stored = [&] {
        return ui
            .one(QStringLiteral(
                "select count(*) from pk where cont='handed over by a second start'"))
            .toInt();
    };
    AppProcess second(ui.home, {vy}, ui.x.display());
    QVERIFY(ui.shown(0));
    QThread::msleep(500);
    QCOMPARE(stored(), 0);
    // The Import button at the top right of the preview.
    const QRect g = ui.geometry(ui.win);
    ui.moveTo(g.topLeft() + QPoint(g.width() - 20 - 30, 8 + 20));
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(waitFor([&] { return stored() == 1; }));
    // The preview is gone with its import: a second click lands on the list.
    ui.button(QStringLiteral("click"), 1);
    QThread::msleep(1000);
    QCOMPARE(stored(), 1);
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("Home")});
        return ui.copyCurrent() == QLatin1String("handed over by a second start");
    }));
}

// Three items, newest first: 503 with tag t1, 502 with six tags t1..t6, 501 with none.
void TestUi::tags() {
    Ui ui;
    QVERIFY(ui.start());
    ui.stop();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(ui.exec(QStringLiteral("delete from pk")));
    QVERIFY(ui.exec(QStringLiteral("delete from tag")));
    QVERIFY(ui.exec(QStringLiteral("insert into tag(id, tag) values (1, 't1'), (2, 't2'), "
                                   "(3, 't3'), (4, 't4'), (5, 't5'), (6, 't6')")));
    QVERIFY(ui.exec(QStringLiteral("insert into pk(id, cid, cont, time, tags) values"
                                   "(501, 1, 'no tags', %1, ''),"
                                   "(502, 1, 'six tags', %2, '#1#2#3#4#5#6#'),"
                                   "(503, 1, 'one tag', %3, '#1#')")
                        .arg(now - 300)
                        .arg(now - 200)
                        .arg(now - 100)));
    ui.db().close();
    QVERIFY(ui.start());
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("Home")});
        return ui.copyCurrent() == QLatin1String("one tag");
    }));
    auto tagsOf = [&](int id) {
        return ui.one(QStringLiteral("select tags from pk where id=?"), {id}).toString();
    };

    // Return in the panel's field makes the tag, Ctrl+Return puts it on the current item.
    ui.keys({QStringLiteral("ctrl+t")});
    QThread::msleep(500);
    ui.type(QStringLiteral("red"));
    ui.keys({QStringLiteral("Return")});
    int red = 0;
    QVERIFY(waitFor([&] {
        red = ui.one(QStringLiteral("select id from tag where tag='red'")).toInt();
        return red > 0;
    }));
    const QString withRed = QStringLiteral("#1#%1#").arg(red);
    QThread::msleep(300);
    ui.type(QStringLiteral("red"));
    ui.keys({QStringLiteral("ctrl+Return")});
    QVERIFY(waitFor([&] { return tagsOf(503) == withRed; }));
    // The row draws it, and so does the detail view.
    const QString drawn = QStringLiteral("createTag %1 simple 1").arg(red);
    QVERIFY(ui.app->waitForLog(ui.logFile(), drawn, 1, 5000));
    ui.keys({QStringLiteral("Escape"), QStringLiteral("space")});
    QVERIFY(ui.shown(503));
    QVERIFY(ui.app->waitForLog(ui.logFile(), drawn, 2, 5000));

    // Dragging a tag off the detail view's line takes it from this item only: t1 is the
    // rightmost pill, under the one line of text.
    const QRect g = ui.geometry(ui.win);
    const QPoint pill = g.topLeft() + QPoint(g.width() - 10 - 15, 10 + 26 + 15 + 12);
    ui.moveTo(pill);
    ui.button(QStringLiteral("mousedown"), 1);
    QThread::msleep(1200);
    for (int d = 20; d <= 240; d += 20)
        ui.moveTo(pill - QPoint(d, 0));
    ui.button(QStringLiteral("mouseup"), 1);
    QVERIFY(waitFor([&] { return tagsOf(503) == QStringLiteral("#%1#").arg(red); }));
    QCOMPARE(tagsOf(502), QStringLiteral("#1#2#3#4#5#6#"));
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(300);

    // A seventh tag is refused with the message.
    ui.focus();
    ui.keys({QStringLiteral("j")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("six tags"));
    ui.keys({QStringLiteral("ctrl+t")});
    QThread::msleep(500);
    // The field still holds what was typed last.
    ui.keys({QStringLiteral("ctrl+a")});
    ui.type(QStringLiteral("red"));
    ui.keys({QStringLiteral("ctrl+Return")});
    QVERIFY(ui.app->waitForLog(ui.logFile(), QStringLiteral("tipsInfo No more than 6"), 1, 5000));
    QCOMPARE(tagsOf(502), QStringLiteral("#1#2#3#4#5#6#"));

    // A click on the pill in the panel (the only one while "red" is typed) searches for it,
    // once the message has gone.
    QThread::msleep(2000);
    const int pageW = g.width() - 70;
    const int panelX = 70 + pageW - (pageW / 4 + 20);
    ui.moveTo(g.topLeft() + QPoint(panelX + 8 + 15, 8 + 15));
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(ui.app->waitForLog(ui.logFile(), QStringLiteral("getPKList k #red id"), 1, 5000));
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(500);
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("End")});
        return ui.copyCurrent() == QLatin1String("one tag");
    }));
}

// The books screen with a real clippings file: imported through the import dialog, browsed,
// searched, sorted, edited, and imported again by itself when the file grows.
void TestUi::booksAndNotes() {
    Ui ui;
    QVERIFY(ui.start());
    QVERIFY(ui.showBooks());
    const QString clips = ui.home.path() + QStringLiteral("/My Clippings.txt");
    QVERIFY(
        QFile::copy(QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/zh-location-bom.txt"), clips));

    const QPoint imp = ui.origin() + QPoint(35, 640 - 10 - 30 - 8 - 15);
    ui.moveTo(imp);
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(waitFor([&] { return ui.activeWindow() != ui.win; }, 15000));
    QThread::msleep(1500);
    QVERIFY(ui.x.clipText(clips));
    ui.keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")});
    QThread::msleep(300);
    // Off the import button, whose hover shows the last imported path in the title.
    ui.moveTo(ui.origin() + QPoint(600, 300));
    ui.keys({QStringLiteral("Return")});
    QStringList titles;
    const bool imported = waitFor(
        [&] {
            titles << ui.title();
            return titles.last().startsWith(QLatin1String("Imported"));
        },
        20000);
    titles.removeDuplicates();
    QVERIFY2(imported, qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY(ui.one(QStringLiteral("select count(*) from note")).toInt() > 300);
    ui.focus();

    // The newest book is current, its notes in book order.
    auto book = [&](int offset) {
        QSqlQuery q(ui.db());
        q.prepare(QStringLiteral("select id, name, author from work order by time desc limit 1 "
                                 "offset ?"));
        q.addBindValue(offset);
        q.exec();
        q.next();
        return QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    };
    auto firstNote = [&](const QString& wid, const QString& order) {
        return ui
            .one(QStringLiteral("select cont from note where wid=? and del=0 order by ") + order +
                     QStringLiteral(" limit 1"),
                 {wid})
            .toString();
    };
    const QStringList first = book(0);
    const QString byPos = QStringLiteral("pos0 asc, time asc");
    const QString byTime = QStringLiteral("time desc");
    QString seen;
    QVERIFY2(waitFor([&] { return (seen = ui.copyCurrent()) == firstNote(first[0], byPos); }),
             qPrintable(seen + QStringLiteral(" / ") + firstNote(first[0], byPos)));

    // "a " and a word of an author lists that author's books.
    const QStringList second = book(1);
    QVERIFY(second[2] != first[2]);
    ui.keys({QStringLiteral("ctrl+f")});
    // Two letters of the author that the first book's author lacks.
    QString word;
    for (int i = 0; word.isEmpty() && i + 2 <= second[2].size(); ++i) {
        const QString w = second[2].mid(i, 2);
        if (w[0].isLetter() && w[1].isLetter() && !first[2].contains(w))
            word = w;
    }
    QVERIFY(!word.isEmpty());
    QVERIFY(ui.x.clipText(QStringLiteral("a ") + word));
    ui.keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v"), QStringLiteral("Return")});
    QString found;
    QVERIFY(waitFor([&] {
        found = ui.copyCurrent();
        return found != firstNote(first[0], byPos) &&
               ui.one(QStringLiteral("select w.author from note n join work w on w.id=n.wid "
                                     "where n.cont=?"),
                      {found})
                   .toString()
                   .contains(word);
    }));
    // With the search cleared, every book is listed again and the one found stays current.
    const QString wid =
        ui.one(QStringLiteral("select wid from note where cont=?"), {found}).toString();
    ui.keys({QStringLiteral("ctrl+f"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"),
             QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return ui.copyCurrent() == firstNote(wid, byPos); }));
    ui.keys({QStringLiteral("shift+k")});
    QVERIFY(waitFor([&] { return ui.copyCurrent() == firstNote(first[0], byPos); }));

    // "p" becomes "t": newest first. The layout button switches to the compact rows. Both are
    // kept for the next start.
    // The sort button sits at the top right of the notes, the layout button under it.
    auto clickAt = [&](int x, int y) {
        ui.x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), ui.win,
                      QString::number(x), QString::number(y), QStringLiteral("click"),
                      QStringLiteral("1")});
        QThread::msleep(300);
    };
    auto env = [&](const QString& k) {
        return ui.one(QStringLiteral("select v from env where k=?"), {k}).toString();
    };
    // Each click toggles and is stored at once; on Xvfb the first click after the import
    // dialog can be lost, so click until the stored value says it arrived.
    auto toggle = [&](int y, const QString& key, const QString& want) {
        for (int i = 0; i < 3 && env(key) != want; ++i) {
            clickAt(ui.width() - 12, y);
            waitFor([&] { return env(key) == want; }, 1500);
        }
        return env(key) == want;
    };
    QVERIFY(toggle(12, QStringLiteral("LAST_SORT"), QStringLiteral("t")));
    QVERIFY(toggle(36, QStringLiteral("LAST_VIEW_TYPE"), QStringLiteral("1")));
    ui.focus();
    QVERIFY2(waitFor([&] { return (seen = ui.copyCurrent()) == firstNote(first[0], byTime); }),
             qPrintable(seen + QStringLiteral(" / ") + firstNote(first[0], byTime)));
    ui.stop();
    ui.db().close();
    QVERIFY(ui.start());
    QVERIFY(ui.showBooks());
    QVERIFY(waitFor([&] { return ui.copyCurrent() == firstNote(first[0], byTime); }));
    QCOMPARE(env(QStringLiteral("LAST_VIEW_TYPE")), QStringLiteral("1"));

    // Delete and Return remove the current note; its book counts one less.
    auto live = [&] {
        return ui.one(QStringLiteral("select count(*) from note where wid=? and del=0"), {first[0]})
            .toInt();
    };
    const int before = live();
    const QString gone = firstNote(first[0], byTime);
    ui.keys({QStringLiteral("Delete")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return live() == before - 1; }));
    QVERIFY(waitFor([&] {
        const QString c = ui.copyCurrent();
        return c != gone && c == firstNote(first[0], byTime);
    }));

    // A clipping appended to the imported file shows by itself within the check interval.
    QThread::msleep(1100);
    {
        QFile f(clips);
        QVERIFY(f.open(QIODevice::Append));
        f.write((first[1] + QStringLiteral(" (") + first[2] +
                 QStringLiteral(")\n- 您在位置 #900-901的标注 | 添加于 2025年1月2日星期四 "
                                "下午3:04:05\n\n后来追加的一条标注。\n==========\n"))
                    .toUtf8());
    }
    QVERIFY2(
        waitFor(
            [&] {
                ui.keys({QStringLiteral("Home")});
                return (seen = ui.copyCurrent()) == QStringLiteral("后来追加的一条标注。");
            },
            20000),
        qPrintable(seen + QStringLiteral(" stored ") +
                   ui.one(QStringLiteral("select count(*) from note where cont like '%后来追加%'"))
                       .toString() +
                   QStringLiteral(" lists ") +
                   QString::number(ui.logCount(QStringLiteral("pushWork")))));

    // Ctrl+Shift+N adds a book with its date.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("Walden"));
    ui.keys({QStringLiteral("Tab")});
    ui.type(QStringLiteral("Thoreau"));
    ui.keys({QStringLiteral("Tab")});
    ui.type(QStringLiteral("2021/04/02"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] {
        return ui.one(QStringLiteral("select time from work where name='Walden' and "
                                     "author='Thoreau'"))
                   .toLongLong() == QDateTime(QDate(2021, 4, 2), QTime(0, 0)).toSecsSinceEpoch();
    }));
}

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "--drag") == 0)
        return dragSource(argc, argv);
    QGuiApplication app(argc, argv);
    TestUi t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ui.moc"
