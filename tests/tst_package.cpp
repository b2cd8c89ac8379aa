// What `cmake --install` and the Debian package put on a system: every file in its place, the
// desktop entry and the AppStream data valid, and the installed programs finding their first-run
// data under share/ (a build tree keeps it next to the programs).
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString buildDir = QFileInfo(QStringLiteral(VESPERLY_APP_BIN)).absolutePath();

struct Run {
    int code = -1;
    QString out;
};

Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(240000))
        return r;
    r.out = QString::fromUtf8(p.readAll());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Paths below the prefix that an installation must hold.
const QStringList kInstalled = {
    "bin/vesperly",
    "bin/vesperly-cli",
    "share/vesperly/res_init/1-welcome.txt",
    "share/vesperly/res_init/3-pick.640.360.png",
    "share/applications/vesperly.desktop",
    "share/mime/packages/vesperly.xml",
    "share/metainfo/app.vesperly.Vesperly.metainfo.xml",
    "share/icons/hicolor/16x16/apps/vesperly.png",
    "share/icons/hicolor/48x48/apps/vesperly.png",
    "share/icons/hicolor/256x256/apps/vesperly.png",
    "share/icons/hicolor/48x48/mimetypes/application-x-vesperly.png",
    "share/man/man1/vesperly-cli.1.gz",
    "share/man/man1/vesperly.1.gz",
    "share/doc/vesperly/changelog.gz",
    "share/doc/vesperly/copyright",
};

// The installed command-line tool, in a fresh home, lists the first-run items: it found them.
void checkFirstRunData(const QString& prefix) {
    TestHome home;
    const Run r = run(prefix + "/bin/vesperly-cli", {"items", "1"}, home.env());
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains("# Welcome to Vesperly"), qPrintable(r.out));
}

} // namespace

class TstPackage : public QObject {
    Q_OBJECT
private slots:
    void installTree() {
        QTemporaryDir prefix;
        const Run inst = run("cmake", {"--install", buildDir, "--prefix", prefix.path()});
        QVERIFY2(inst.code == 0, qPrintable(inst.out));
        for (const QString& f : kInstalled)
            QVERIFY2(QFileInfo(prefix.filePath(f)).isFile(), qPrintable(f));
        QVERIFY(!QFileInfo::exists(prefix.filePath("bin/res_init")));

        const Run desktop =
            run("desktop-file-validate", {prefix.filePath("share/applications/vesperly.desktop")});
        QVERIFY2(desktop.code == 0 && desktop.out.trimmed().isEmpty(), qPrintable(desktop.out));
        const Run meta =
            run("appstreamcli", {"validate", "--no-net",
                                 prefix.filePath("share/metainfo/"
                                                 "app.vesperly.Vesperly.metainfo.xml")});
        QVERIFY2(meta.code == 0, qPrintable(meta.out));
        const Run man = run("man", {"--warnings", "-l", "-Tutf8",
                                    prefix.filePath("share/man/man1/vesperly-cli.1.gz")});
        QVERIFY2(man.code == 0 && man.out.contains("import-kindle"), qPrintable(man.out.left(400)));
        checkFirstRunData(prefix.path());
    }

    // The .deb: its listing, its dependencies (libraries from the binaries, and what is loaded at
    // run time), and an installation with dpkg into a root of its own.
    void debianPackage() {
        QTemporaryDir out;
        const Run pack = run(
            "cpack", {"-G", "DEB", "-B", out.path(), "--config", buildDir + "/CPackConfig.cmake"});
        QVERIFY2(pack.code == 0, qPrintable(pack.out));
        const QStringList debs = QDir(out.path()).entryList({"vesperly_*.deb"});
        QCOMPARE(debs.size(), 1);
        const QString deb = out.filePath(debs.first());

        const Run list = run("dpkg-deb", {"-c", deb});
        QCOMPARE(list.code, 0);
        for (const QString& f : kInstalled)
            QVERIFY2(list.out.contains("./usr/" + f + "\n"), qPrintable(f));

        // Debian's own checks find no error (a missing copyright file was one).
        const Run lint = run("lintian", {"--allow-root", deb});
        const QStringList errors =
            lint.out.split('\n').filter(QRegularExpression(QStringLiteral("^E: ")));
        QVERIFY2(lint.code >= 0 && errors.isEmpty(), qPrintable(lint.out));

        const Run depends = run("dpkg-deb", {"-f", deb, "Depends"});
        for (const char* d : {"libqt5core5a", "libqt5quick5", "libssl3", "qml-module-qtquick2",
                              "qml-module-qtquick-controls2", "qml-module-qt-labs-platform",
                              "qml-module-qtgraphicaleffects", "libqt5sql5-sqlite"})
            QVERIFY2(depends.out.contains(d), qPrintable(QString(d) + " in " + depends.out));

        QTemporaryDir root;
        for (const char* d : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "var/lib/dpkg/triggers"})
            QVERIFY(QDir().mkpath(root.filePath(d)));
        QFile status(root.filePath("var/lib/dpkg/status"));
        QVERIFY(status.open(QIODevice::WriteOnly));
        status.close();
        const Run inst = run("dpkg", {"--root=" + root.path(), "--log=/dev/null", "--force-depends",
                                      "--force-not-root", "-i", deb});
        QVERIFY2(inst.code == 0, qPrintable(inst.out));
        checkFirstRunData(root.filePath("usr"));
    }
};

QTEST_GUILESS_MAIN(TstPackage)
#include "tst_package.moc"
