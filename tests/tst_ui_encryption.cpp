// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// Encrypting and decrypting items with a password, with and without an image.
// The app binary runs on Xvfb with a temporary home and is driven as a user drives it
// (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt Quick
// tests (tests/qml).
#include "uiapp.h"
#include "util/ut.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QSqlDatabase>
#include <QThread>
#include <QtTest>

class TestEncryption final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void encryption();
    void lockedImageTakesItsCopies();
};

void TestEncryption::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

// Ctrl+E with a password shows the result for yes or no; "yes" stores it, the right password
// brings the text back, a wrong one changes nothing. Neither the text nor the password is logged.
void TestEncryption::encryption() {
    UiApp ui;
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
void TestEncryption::lockedImageTakesItsCopies() {
    UiApp ui;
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

VESPERLY_UI_TEST_MAIN(TestEncryption)

#include "tst_ui_encryption.moc"
