// VESPERLY_TEST_SERIAL: starts the app, which holds the single-instance key.
// The database as the running app opens it: a new data folder is seeded from the res_init next
// to the binary; a file that is no database leaves the app running and the file as it was.
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QtTest>

class TstDbApp : public QObject {
    Q_OBJECT
private slots:
    void newDataFolderIsSeeded() {
        TestHome home;
        home.writeCfg("log.level=debug");
        const QString logFile = home.path() + "/vesperly/log.txt";
        AppProcess app(home);
        QVERIFY(app.waitForLog(logFile, "vesperly started"));
        QCOMPARE(app.terminate(), 0);
        const QString file = home.baseDir() + "/vesperly.data";
        QCOMPARE(queryRows(file, "select id||':'||name||':'||i from col order by id"),
                 (QStringList{"1:Default:0", "2:resources:1"}));
        QCOMPARE(
            queryRows(file, "select id||':'||cid||':'||img||':'||refimgids from pk order by id"),
            (QStringList{"1:1::#3#4#", "2:1::", "3:2:2020/3-pick.640.360.png:",
                         "4:2:2020/4-markup.640.360.png:"}));
        QVERIFY(QFile::exists(home.baseDir() + "/imgs/2020/3-pick.640.360.png"));
        QCOMPARE(countInFile(logFile, "[ERROR]"), 0);
    }

    void notADatabaseKeepsTheFile() {
        TestHome home;
        home.writeCfg("log.level=debug");
        QDir().mkpath(home.baseDir());
        const QString file = home.baseDir() + "/vesperly.data";
        const QByteArray content = QByteArray("not a database, just my notes\n").repeated(200);
        ut::file::writeData(file, content, ut::PERM_DATA);
        const QString logFile = home.path() + "/vesperly/log.txt";
        AppProcess app(home);
        QVERIFY(app.waitForLog(logFile, "vesperly started"));
        QVERIFY(app.proc().state() == QProcess::Running);
        QCOMPARE(app.terminate(), 0);
        QCOMPARE(countInFile(logFile, "[ERROR]") >= 1, true);
        QCOMPARE(countInFile(logFile, "open db " + file + " error"), 1);
        QCOMPARE(ut::file::toByteArray(file), content);
        QVERIFY(!QFile::exists(file + "-journal"));
    }
};

QTEST_GUILESS_MAIN(TstDbApp)
#include "tst_dbapp.moc"
