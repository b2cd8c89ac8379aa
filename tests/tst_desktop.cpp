// The settings of life on the desktop: start at login (the XDG autostart entry) and keeping the
// program in the tray when the window closes.
#include "core/app.h"
#include "core/cfg.h"
#include "platform/autostart.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// desktop-file-validate's verdict on an entry: empty when it passes.
QString validate(const QString& path) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("desktop-file-validate"), {path});
    if (!p.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not run");
    const QString out = QString::fromUtf8(p.readAll()).trimmed();
    return p.exitCode() == 0 && out.isEmpty() ? QString() : out;
}

} // namespace

class TstDesktop : public QObject {
    Q_OBJECT
    TestHome home;
    App* a = nullptr;

private slots:
    void initTestCase() {
        home.enter();
        QDir().mkpath(cfg.tmp_dir);
        a = new App();
    }

    // The setting writes the entry whole and removes it again; the configuration file is left
    // alone, and the settings map reports what is on disk.
    void autostartFollowsSetting() {
        EnvVar xdg("XDG_CONFIG_HOME", (home.path() + "/xdg").toUtf8());
        const QString entry = home.path() + "/xdg/autostart/vesperly.desktop";
        QCOMPARE(autostart::entryPath(), entry);
        QCOMPARE(a->getCfgVal("autostart"), QString("false"));

        a->setCfg("autostart", "1");
        QVERIFY(QFile::exists(entry));
        QCOMPARE(fileMode(entry), 0644);
        QCOMPARE(QDir(home.path() + "/xdg/autostart").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"vesperly.desktop"});
        const QString text = ut::file::readFile(entry);
        QVERIFY2(text.contains("\nExec=" + QCoreApplication::applicationFilePath() + " --hidden\n"),
                 qPrintable(text));
        QCOMPARE(validate(entry), QString());
        QCOMPARE(a->getCfgVal("autostart"), QString("true"));
        QVERIFY(!ut::file::readFile(cfg.cfg_file).contains("autostart"));

        a->setCfg("autostart", "1"); // again: still one whole entry
        QCOMPARE(ut::file::readFile(entry), text);

        a->setCfg("autostart", "0");
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(a->getCfgVal("autostart"), QString("false"));
        a->setCfg("autostart", "0"); // nothing to remove is no error
        QVERIFY(!QFile::exists(entry));
    }

    void autostartFolder_data() {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset") << QByteArray() << "/.config/autostart/vesperly.desktop";
        QTest::newRow("relative is ignored")
            << QByteArray("cfg") << "/.config/autostart/vesperly.desktop";
        QTest::newRow("absolute") << QByteArray("ABS/conf") << "/conf/autostart/vesperly.desktop";
    }
    void autostartFolder() {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);
        xdg.replace("ABS", home.path().toUtf8());
        EnvVar v("XDG_CONFIG_HOME", xdg);
        QCOMPARE(autostart::entryPath(), home.path() + expected);
    }

    // An entry that cannot be written is reported, and nothing claims it is on.
    void autostartUnwritable() {
        const QString blocker = home.path() + "/not-a-folder";
        ut::file::writeText(blocker, "x", ut::PERM_DATA);
        EnvVar xdg("XDG_CONFIG_HOME", blocker.toUtf8());
        QVERIFY(!autostart::setEnabled(true).isEmpty());
        QVERIFY(!autostart::isEnabled());
        QCOMPARE(a->getCfgVal("autostart"), QString("false"));
    }

    // The Exec line of odd executable paths, each checked by desktop-file-validate too.
    void execLine_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/vy/bin/vesperly"
                               << "/opt/vy/bin/vesperly --hidden";
        QTest::newRow("blank") << "/home/a b/vesperly"
                               << "\"/home/a b/vesperly\" --hidden";
        QTest::newRow("percent") << "/x/100%/vesperly"
                                 << "/x/100%%/vesperly --hidden";
        QTest::newRow("dollar and quote") << "/x/$a\"b/vesperly"
                                          << "\"/x/\\\\$a\\\\\"b/vesperly\" --hidden";
        QTest::newRow("backslash") << "/x/a\\b/vesperly"
                                   << "\"/x/a\\\\\\\\b/vesperly\" --hidden";
    }
    void execLine() {
        QFETCH(QString, exe);
        QFETCH(QString, exec);
        QTemporaryDir d;
        const QString f = d.filePath("vesperly.desktop");
        {
            EnvVar path("PATH", "/nonexistent");
            QCOMPARE(autostart::execLine(exe), exec);
            ut::file::writeText(f, autostart::entryText(exe), ut::PERM_DATA);
        }
        QCOMPARE(validate(f), QString());
    }

    // An executable that PATH finds (an installed package) is started by name.
    void execLineByName() {
        QTemporaryDir bin;
        const QString exe = bin.filePath("vesperly");
        ut::file::writeText(exe, "#!/bin/sh\n", ut::PERM_DATA);
        QVERIFY(QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner));
        EnvVar path("PATH", bin.path().toUtf8());
        QCOMPARE(autostart::execLine(exe), QString("vesperly --hidden"));
        // Another program of that name on PATH: the full path.
        QTemporaryDir other;
        const QString mine = other.filePath("vesperly");
        QVERIFY(QFile::copy(exe, mine));
        QCOMPARE(autostart::execLine(mine), mine + " --hidden");
    }

    // "Keep running in the tray" is a line of the configuration file, on by default.
    void traySetting() {
        initCfg();
        QVERIFY(cfg.tray);
        QCOMPARE(a->getCfgVal("tray"), QString("true"));
        a->setCfg("tray", "0");
        QVERIFY(!cfg.tray);
        QCOMPARE(a->getCfgVal("tray"), QString("false"));
        QVERIFY(ut::file::readFile(cfg.cfg_file).split('\n').contains("tray=0"));
        initCfg();
        QVERIFY(!cfg.tray);
        a->setCfg("tray", "1");
        initCfg();
        QVERIFY(cfg.tray);
    }
};

QTEST_GUILESS_MAIN(TstDesktop)
#include "tst_desktop.moc"
