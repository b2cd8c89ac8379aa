/*
 * Checks how settings get from the vesperly.cfg file into the global cfg and back. Each test makes
 * a TestHome of its own and calls enter(), after which cfg holds the values for that home; a file
 * that is to be read must therefore be in place before enter(). Writing goes through writeCfg(),
 * and the tests compare both the stored file and the running cfg, since the two need not change
 * together. As cfg is shared by the whole process, a test that skipped enter() would see the
 * values left by the one before.
 */
#include "core/app.h"
#include "core/cfg.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

// Qt Test pairs a slot with the one of the same name plus _data: reading() runs once per row of
// reading_data(), and writing() once per row of writing_data().
class TstCfg : public QObject {
    Q_OBJECT
private slots:
    // A row holds the file's text, a key of cfg.toVMap() and the expected value as text. $HOME in
    // the value stands for the test home's path, known only once reading() has made it.
    void reading_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("defaults") << ""
                                  << "editor"
                                  << "TextEdit";
        QTest::newRow("log.level") << "log.level=debug"
                                   << "log_level"
                                   << "debug";
        // The file spells the key log.level, the map log_level. The map's spelling in the file is
        // ignored, so the default "error" stays.
        QTest::newRow("map key is no file key") << "log_level=debug"
                                                << "log_level"
                                                << "error";
        // Blanks are cut around the key and around the value, while the one inside "Sublime Text"
        // stays.
        QTest::newRow("blanks around") << "  editor  =  Sublime Text  "
                                       << "editor"
                                       << "Sublime Text";
        QTest::newRow("empty value keeps default") << "editor="
                                                   << "editor"
                                                   << "TextEdit";
        QTest::newRow("comment") << "#editor=vi"
                                 << "editor"
                                 << "TextEdit";
        // The text before the first = is empty here, so the line sets nothing, and "editor" after
        // it is not taken for a key.
        QTest::newRow("line starting with =") << "=editor=vi"
                                              << "editor"
                                              << "TextEdit";
        QTest::newRow("later line wins") << "editor=a\neditor=b"
                                         << "editor"
                                         << "b";
        QTest::newRow("keys are case-sensitive") << "Editor=vi"
                                                 << "editor"
                                                 << "TextEdit";
        // The carriage return must go with the line end: left in place, the value would be "zh_CN"
        // plus a CR and the comparison would fail.
        QTest::newRow("crlf") << "editor=vi\r\nlang=zh_CN\r\n"
                              << "lang"
                              << "zh_CN";
        // Only the first = separates: the key is data_dir, the rest "/data/a=b" is the value.
        QTest::newRow("value keeps its =") << "data_dir=/data/a=b"
                                           << "data_dir"
                                           << "/data/a=b";
        QTest::newRow("duration") << "wallpaper_duration=10"
                                  << "wallpaper_duration"
                                  << "10";
        // Text that is no number gives 0, not the default of 30 that a missing line gives.
        QTest::newRow("duration no number") << "wallpaper_duration=ten"
                                            << "wallpaper_duration"
                                            << "0";
        QTest::newRow("data_dir ~") << "data_dir=~"
                                    << "data_dir"
                                    << "$HOME";
        QTest::newRow("data_dir ~/") << "data_dir=~/Sync"
                                     << "data_dir"
                                     << "$HOME/Sync";
        // A relative path is taken from the home folder and cleaned, so "Sync/./notes" loses its
        // "./".
        QTest::newRow("data_dir relative") << "data_dir=Sync/./notes"
                                           << "data_dir"
                                           << "$HOME/Sync/notes";
        QTest::newRow("sync off by default") << ""
                                             << "sync_dir"
                                             << "";
        QTest::newRow("sync_dir ~/") << "sync_dir=~/Sync/vesperly"
                                     << "sync_dir"
                                     << "$HOME/Sync/vesperly";
        // Empty must stay empty. Resolved like a relative path it would become the home folder,
        // and sync would be on there.
        QTest::newRow("sync_dir empty is off") << "sync_dir="
                                               << "sync_dir"
                                               << "";
        QTest::newRow("clipboard emptied by default") << ""
                                                      << "keep_clipboard"
                                                      << "false";
        QTest::newRow("clipboard kept") << "keep_clipboard=1"
                                        << "keep_clipboard"
                                        << "true";
        QTest::newRow("user plain") << "user=bob"
                                    << "user"
                                    << "bob";
        // The user's name becomes a folder below the data folder, so a value that is no plain
        // folder name ("..", ".", or one with a slash) falls back to the default name.
        QTest::newRow("user ..") << "user=.."
                                 << "user"
                                 << "vesperly";
        QTest::newRow("user .") << "user=."
                                << "user"
                                << "vesperly";
        QTest::newRow("user with /") << "user=a/b"
                                     << "user"
                                     << "vesperly";
        QTest::newRow("user absolute") << "user=/etc"
                                       << "user"
                                       << "vesperly";
        // The length is passed because the text holds a zero byte, at which a plain C string would
        // end. Lines without a usable key must leave the defaults alone.
        QTest::newRow("garbage") << QString::fromLatin1("\x01\xff\x00zz\n=\n===\n#\n", 12) << "user"
                                 << "vesperly";
    }
    void reading() {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QString, value);
        TestHome home;
        // Rows with an empty text run with no file at all, so they also cover a first start.
        if (!file.isEmpty())
            home.writeCfg(file);
        home.enter();
        // toString() lets one text column serve numbers and booleans too: 10 compares as "10",
        // true as "true".
        QCOMPARE(cfg.toVMap().value(field).toString(), value.replace("$HOME", home.path()));
    }

    // The layout is data_dir/vesperly/user. The log lies one level above the user's folder, and
    // the settings file stays in the home folder, as it is what names data_dir.
    void userAndDataDirMovePaths() {
        TestHome home;
        home.writeCfg("user=bob\ndata_dir=" + home.path() + "/elsewhere");
        home.enter();
        const QString root = home.path() + "/elsewhere/vesperly";
        QCOMPARE(cfg.base_dir, root + "/bob");
        QCOMPARE(cfg.db_file, root + "/bob/vesperly.data");
        QCOMPARE(cfg.img_dir, root + "/bob/imgs");
        QCOMPARE(cfg.file_dir, root + "/bob/files");
        QCOMPARE(cfg.tmp_dir, root + "/bob/tmp");
        QCOMPARE(cfg.log_file, root + "/log.txt");
        QCOMPARE(cfg.cfg_file, home.path() + "/vesperly.cfg");
    }

    void unreadableFileKeepsDefaults() {
        TestHome home;
        QDir().mkpath(home.path() + "/vesperly.cfg"); // a folder where the file should be
        home.enter();
        QCOMPARE(cfg.user, QStringLiteral("vesperly"));
        // The first "vesperly" is the program's folder, the second the default user's.
        QCOMPARE(cfg.base_dir, home.path() + "/vesperly/vesperly");
    }

    // A row holds the file before, the arguments of writeCfg() and the whole file expected after.
    // A null "before" means no file, an empty one an empty file.
    void writing_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("k");
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("after");
        QTest::newRow("replace, keep blank line, one final lf") << "a=1\n\neditor=TextEdit\n"
                                                                << "editor"
                                                                << "vi"
                                                                << "a=1\n\neditor=vi\n";
        QTest::newRow("append when missing") << "a=1"
                                             << "lang"
                                             << "zh_CN"
                                             << "a=1\nlang=zh_CN\n";
        QTest::newRow("no file") << QString() << "editor"
                                 << "vi"
                                 << "editor=vi\n";
        // Writing normalises the lines it keeps as well: the comment loses its outer blanks but is
        // not taken for an editor entry.
        QTest::newRow("comments carried, trimmed") << "  # editor=x  \n editor = a \n"
                                                   << "editor"
                                                   << " b "
                                                   << "# editor=x\neditor=b\n";
        // Reading takes the last entry, so replacing only the first would leave the old value "b"
        // in force.
        QTest::newRow("every entry replaced") << "editor=a\neditor=b"
                                              << "editor"
                                              << "c"
                                              << "editor=c\neditor=c\n";
        QTest::newRow("unknown key written") << ""
                                             << "data_dir"
                                             << "/d"
                                             << "data_dir=/d\n";
        // The path is trimmed and expanded before it is stored: " ~/Sync " goes into the file as
        // the absolute path.
        QTest::newRow("data_dir ~ made absolute") << "data_dir=/old"
                                                  << "data_dir"
                                                  << " ~/Sync "
                                                  << "data_dir=$HOME/Sync\n";
        QTest::newRow("data_dir relative made absolute") << ""
                                                         << "data_dir"
                                                         << "Sync"
                                                         << "data_dir=$HOME/Sync\n";
        QTest::newRow("sync_dir ~ made absolute") << "sync_dir=/old"
                                                  << "sync_dir"
                                                  << "~/Sync"
                                                  << "sync_dir=$HOME/Sync\n";
        // Clearing keeps the line with an empty value, which reads back as sync off.
        QTest::newRow("sync_dir cleared") << "sync_dir=/old"
                                          << "sync_dir"
                                          << ""
                                          << "sync_dir=\n";
    }
    void writing() {
        QFETCH(QString, before);
        QFETCH(QString, k);
        QFETCH(QString, v);
        QFETCH(QString, after);
        TestHome home;
        // isNull(), not isEmpty(): the rows with "" need an empty file to exist, the "no file" row
        // needs none.
        if (!before.isNull())
            home.writeCfg(before);
        home.enter();
        QVERIFY(writeCfg(k, v));
        QCOMPARE(QString::fromUtf8(ut::file::toByteArray(cfg.cfg_file)),
                 after.replace("$HOME", home.path()));
        // Only the owner may read or write the file, whether writeCfg() created it or rewrote an
        // existing one.
        QCOMPARE(fileMode(cfg.cfg_file), 0600);
    }

    // editor, wallpaper_duration and sync_dir take effect in the running cfg as soon as they are
    // written; data_dir only reaches the file.
    void writingAppliesThreeKeys() {
        TestHome home;
        home.enter();
        QVERIFY(writeCfg("editor", "vi"));
        QVERIFY(writeCfg("wallpaper_duration", "5"));
        QVERIFY(writeCfg("data_dir", "/elsewhere"));
        QVERIFY(writeCfg("sync_dir", "~/Sync"));
        QCOMPARE(cfg.editor, QStringLiteral("vi"));
        QCOMPARE(cfg.wallpaper_duration, 5u);
        QCOMPARE(cfg.sync_dir, home.path() + "/Sync"); // at once: the app follows it
        QCOMPARE(cfg.data_dir, home.path());           // next start only
        // Reads the file again, as the next start would; now the stored data_dir counts.
        initCfg();
        QCOMPARE(cfg.data_dir, QStringLiteral("/elsewhere"));
    }

    // A value with a line break would spill into a line of its own: "vi\nuser=evil" would also set
    // user. A lone CR is refused too.
    void lineBreakRefused() {
        TestHome home;
        home.writeCfg("editor=a");
        home.enter();
        QVERIFY(!writeCfg("editor", "vi\nuser=evil"));
        QVERIFY(!writeCfg("editor", "vi\r"));
        // The text still has no final line feed, which a successful write would have added, so the
        // file was not rewritten at all.
        QCOMPARE(QString::fromUtf8(ut::file::toByteArray(cfg.cfg_file)),
                 QStringLiteral("editor=a"));
        QCOMPARE(cfg.editor, QStringLiteral("a"));
    }

    // A file that cannot be written (here a folder stands in its place) is no saved setting: the
    // caller hears why, and the running program keeps the value it had.
    void unwritableFileRefused() {
        TestHome home;
        home.enter();
        // Made after enter(), which fills in cfg_file; the program has thus started normally and
        // only the write fails.
        QVERIFY(QDir().mkpath(cfg.cfg_file));
        QString error;
        QVERIFY(!writeCfg("editor", "vi", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(cfg.editor != QStringLiteral("vi"));
        // The failed write must not have removed the folder to put a file in its place.
        QVERIFY(QFileInfo(cfg.cfg_file).isDir());
    }

    void facadeReaders() {
        TestHome home;
        home.enter();
        App a;
        QCOMPARE(a.getCfgVal("wallpaper_duration"), QStringLiteral("30"));
        QCOMPARE(a.getCfgVal("hot_key_pk"), QStringLiteral("Ctrl+Alt+X"));
        // cfg.db_file is set, yet getCfgVal() answers with an empty text: not every field of cfg
        // can be read through it.
        QCOMPARE(a.getCfgVal("db_file"), QString());
        QCOMPARE(a.getPlatform(), 2);
        QCOMPARE(a.getKeyName(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier),
                 QStringLiteral("Ctrl+Alt+X"));
        // A modifier pressed alone gives its prefix with the plus sign still open, as no key has
        // followed yet.
        QCOMPARE(a.getKeyName(Qt::Key_Control, Qt::ControlModifier), QStringLiteral("Ctrl+"));
        QCOMPARE(a.property("pageSize").toUInt(), 50u);
        QCOMPARE(a.property("maxTag").toUInt(), 6u);
        // dataDir includes the program's folder, unlike cfg.data_dir, which is the home folder
        // itself by default.
        QCOMPARE(a.property("dataDir").toString(), home.path() + "/vesperly");
        // Pins the number of entries in the map, so adding or removing one means changing this
        // line too.
        QCOMPARE(cfg.toVMap().size(), 15);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstCfg)
#include "tst_cfg.moc"
