// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// Exports and imports: exchange files dropped, chosen and handed over by a second start; copies and
// exports of an item. The app binary runs on Xvfb with a temporary home and is driven as a user
// drives it (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt
// Quick tests (tests/qml).
#include "uiapp.h"
#include "util/ut.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSqlDatabase>
#include <QThread>
#include <QtTest>

class TestExchange final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exchangeFiles();
    void exchangeFilePreview();
    void copiesAndExports();
};

void TestExchange::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

void TestExchange::exchangeFiles() {
    UiApp ui;
    QVERIFY(ui.start());
    const QString vy = ui.home.path() + QStringLiteral("/交换 文件.vy");
    QCOMPARE(ut::file::writeData(vy, vyData(QStringLiteral("from another desk")), ut::PERM_DATA),
             QString());
    auto stored = [&] {
        return ui.one(QStringLiteral("select count(*) from pk where cont='from another desk'"))
            .toInt();
    };

    // Dropped, it is read and shown in the detail view, never imported: no progress in the
    // title, nothing stored.
    QStringList titles;
    QVERIFY(ui.drop({vy}));
    ui.focus();
    QVERIFY(waitFor([&] {
        titles << ui.title();
        return ui.detailText() == QLatin1String("from another desk");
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

// A second start hands its ".vy" file to the running app, which shows it; "Import" stores it
// once and the new item is the first folder's top row.
void TestExchange::exchangeFilePreview() {
    UiApp ui;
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
    ui.focus();
    QVERIFY(ui.shows(QStringLiteral("handed over by a second start")));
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

// The copy keys put the text, the image and its link on the clipboard; the item menu exports
// the current item as PDF, HTML and an exchange file.
void TestExchange::copiesAndExports() {
    UiApp ui;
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
        ui.quickKeys(k + QStringList{QStringLiteral("Return")});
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

VESPERLY_UI_TEST_MAIN(TestExchange)

#include "tst_ui_exchange.moc"
