// VESPERLY_TEST_SERIAL: starts the app, which holds the single-instance key.
// A ".vy" path on the command line is opened at start and shown in the window; a damaged one
// opens nothing and the app runs on. Temporary image copies left by a crash are cleared.
#include "content/vy.h"
#include "core/cfg.h"
#include "testenv.h"
#include "util/ut.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QtTest>

class TstVYStartup : public QObject {
    Q_OBJECT
private slots:
    void opensFileFromCommandLine() {
        TestHome home;
        home.writeCfg("log.level=trace");
        home.enter();
        QDir().mkpath(cfg.img_dir + "/1999");
        QDir().mkpath(cfg.file_dir);
        QImage img(4, 3, QImage::Format_RGB32);
        img.fill(Qt::blue);
        img.save(cfg.img_dir + "/1999/a.4.3.png", "PNG");
        QString cont = QStringLiteral("from the command line");
        const QString file = vy.createVYFile("cmd", "1999/a.4.3.png", cont, VYContent::Plain);
        // The preview is named after the file's content.
        const QString uuid =
            QString::fromLatin1(QCryptographicHash::hash(qUncompress(ut::file::toByteArray(file)),
                                                         QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(32));
        // What a run that did not shut down leaves: a decrypted copy and a preview.
        QDir().mkpath(cfg.tmp_dir + "/2020");
        ut::file::writeData(cfg.tmp_dir + "/2020/x.1.1.png", "plain", ut::PERM_PRIVATE);
        QDir().mkpath(cfg.img_dir + "/tmp/old");
        ut::file::writeData(cfg.img_dir + "/tmp/old/0.1.1.png", "old", ut::PERM_DATA);

        const QString logFile = cfg.log_file;
        AppProcess app(home, {file});
        QVERIFY(app.waitForLog(logFile, "vesperly started"));
        // The window got the item ("openVY" shows it in the detail view).
        QVERIFY(app.waitForLog(logFile, "openDetail pk"));
        QVERIFY(countInFile(logFile, "\"uuid\":\"" + uuid + "\"") >= 1);
        QVERIFY(QFile::exists(cfg.img_dir + "/tmp/" + uuid + "/0.4.3.png"));
        QVERIFY(!QFile::exists(cfg.tmp_dir + "/2020/x.1.1.png"));
        QVERIFY(!QDir(cfg.img_dir + "/tmp/old").exists());
        QCOMPARE(app.terminate(), 0);
    }

    void damagedFileOpensNothing() {
        TestHome home;
        home.writeCfg("log.level=trace");
        home.enter();
        QDir().mkpath(cfg.file_dir);
        const QString file = cfg.file_dir + "/damaged.vy";
        ut::file::writeData(file, "not an exchange file", ut::PERM_DATA);
        AppProcess app(home, {file});
        QVERIFY(app.waitForLog(cfg.log_file, "vesperly started"));
        QVERIFY(app.waitForLog(cfg.log_file, "openFile error " + file));
        QTest::qWait(300);
        QCOMPARE(countInFile(cfg.log_file, "openDetail pk"), 0);
        QCOMPARE(app.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TstVYStartup)
#include "tst_vystartup.moc"
