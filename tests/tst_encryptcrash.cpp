// The commit of an encryption or a decryption killed (SIGKILL) at each of its stages, in a child
// process on a real database file: after the next start's clean-up the row and its image agree,
// the item opens with its password, and nothing is left over.
#include "content/encrypt.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// Parent and child run the same executable, so both take the password from here; the command line
// carries only the database file, the item's id, the direction and the stage.
const QString PWD = QStringLiteral("kill -9 密码");
const QString TEXT = QStringLiteral("what the crash must not lose 秘密");
// Relative to cfg.img_dir, as the row holds it. The picture painted in initTestCase is 9 by 7
// pixels, the numbers in the name.
const QString IMG = QStringLiteral("2023/crash.9.7.png");

// Has to be called in each process: a child started by QProcess shares no memory with its parent.
void cheapCost() {
    ut::cipher::testing::fixRandom(QByteArray(), QByteArray(), ut::cipher::Cost{1, 8});
}

// Set by child() before the worker starts; a global because the hook is handed nothing but the
// stage.
CommitStage killAt = CommitStage::Journal;

void killHere(CommitStage stage) {
    // SIGKILL cannot be caught, so no destructor, rollback or buffer flush of the process runs.
    // Data already handed to the kernel survives, so this models a dead process, not a power cut.
    if (stage == killAt)
        ::kill(::getpid(), SIGKILL);
}

// The child: one step and its commit on the item, killed at the given stage.
int child(const QStringList& args) {
    const unsigned int id = args.value(3).toUInt();
    const bool decrypting = args.value(4) == QLatin1String("decrypt");
    killAt = static_cast<CommitStage>(args.value(5).toInt());
    initCfg();
    cheapCost();
    DB_Async.start();
    if (!openFreshDb(args.value(2)))
        return 3;
    // The exit code when the lambda returns before the commit; 3 means the database did not open.
    // The parent prints the code if the child ends without being killed.
    int result = 4;
    runOnDb([&] {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        if (!pk) {
            qWarning("no item %u", id);
            return;
        }
        const Result<QVariantMap> r = decrypting ? stepDecrypt(*pk, PWD) : stepEncrypt(*pk, PWD);
        if (!r.ok()) {
            qWarning("step failed: %s", qPrintable(r.error));
            return;
        }
        // Set only after the step has succeeded, so the kill can come only from the commit.
        testing::setCommitHook(killHere);
        result = commitStep(id, r.value.value(QStringLiteral("cont")).toString());
    });
    return result; // not reached when the kill comes
}

} // namespace

// Each data row seeds one item, records its row and image bytes, lets a child die in the commit,
// then reopens the same file and compares.
class TstEncryptCrash : public QObject {
    Q_OBJECT

    TestHome home;
    QByteArray png;
    // Counts up so that each data row gets a database file of its own, crash1.data to
    // crash12.data.
    int dbNumber = 0;

    std::unique_ptr<PK> stored(unsigned int id) {
        std::unique_ptr<PK> pk;
        runOnDb([&] { pk = pkDao.getPK(id); });
        return pk;
    }

    // Every file under the image folder.
    static QStringList imageFiles() {
        QStringList out;
        // Hidden files are listed too, so a leftover with a leading dot is also found. The
        // iterator promises no order, hence the sort below.
        QDirIterator it(cfg.img_dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(cfg.img_dir).relativeFilePath(it.next());
        out.sort();
        return out;
    }

private slots:
    void initTestCase() {
        home.enter();
        cheapCost();
        logger.init(cfg.log_file);
        DB_Async.start();
        QDir().mkpath(cfg.img_dir + "/2023");
        QImage img(9, 7, QImage::Format_RGB32);
        img.fill(qRgb(200, 20, 90));
        QVERIFY(img.save(cfg.img_dir + '/' + IMG, "PNG"));
        png = ut::file::toByteArray(cfg.img_dir + '/' + IMG);
    }

    void crashAtEachStage_data() {
        QTest::addColumn<bool>("decrypting");
        QTest::addColumn<int>("stage");
        // True from Stored on: a kill inside the open transaction must leave the old row, one
        // after the commit the new row. The >= below relies on the enum's values following the
        // order of the commit.
        QTest::addColumn<bool>("switched");
        const QList<QPair<const char*, CommitStage>> stages{
            {"journal written", CommitStage::Journal},
            {"new image written aside", CommitStage::ImagePart},
            {"new image named", CommitStage::Image},
            {"row switched, not committed", CommitStage::InTransaction},
            {"row committed", CommitStage::Stored},
            {"old image removed", CommitStage::OldRemoved}};
        for (const bool decrypting : {false, true})
            for (const auto& s : stages)
                QTest::addRow("%s: %s", decrypting ? "decrypt" : "encrypt", s.first)
                    << decrypting << int(s.second) << (s.second >= CommitStage::Stored);
    }

    void crashAtEachStage() {
        QFETCH(bool, decrypting);
        QFETCH(int, stage);
        QFETCH(bool, switched);
        // A fresh database and the one plain image.
        for (const QString& f : imageFiles())
            QFile::remove(cfg.img_dir + '/' + f);
        QDir(cfg.base_dir + "/commits").removeRecursively();
        QVERIFY(ut::file::writeData(cfg.img_dir + '/' + IMG, png, ut::PERM_DATA).isEmpty());
        const QString file = home.path() + QStringLiteral("/crash%1.data").arg(++dbNumber);
        QVERIFY(openFreshDb(file));
        PK pk;
        pk.cid = 1;
        pk.cont = TEXT;
        pk.img = IMG;
        runOnDb([&] { pkDao.add(&pk); });
        const unsigned int id = pk.id;
        QVERIFY(id != 0);
        // A decryption needs an encrypted item, so the parent first runs a whole encryption with
        // no hook set; r stays -1 if the lambda never gets to the commit.
        if (decrypting) {
            int r = -1;
            runOnDb([&] {
                const Result<QVariantMap> step = stepEncrypt(*pkDao.getPK(id), PWD);
                r = commitStep(id, step.value.value("cont").toString());
            });
            QCOMPARE(r, 0);
        }
        const std::unique_ptr<PK> before = stored(id);
        const QByteArray beforeBytes = ut::file::toByteArray(cfg.img_dir + '/' + before->img);
        // The parent lets go of the file before the child opens it, and reopening it later plays
        // the part of the next start.
        runOnDb([] { db.close(); });

        QProcess p;
        p.setProcessEnvironment(home.env());
        p.start(QCoreApplication::applicationFilePath(),
                {"--child", file, QString::number(id), decrypting ? "decrypt" : "encrypt",
                 QString::number(stage)});
        QVERIFY(p.waitForFinished(60000));
        // A normal exit means the stage was never reached, so it fails the test and shows the
        // child's exit code and messages.
        QVERIFY2(p.exitStatus() == QProcess::CrashExit,
                 qPrintable(QString::number(p.exitCode()) + p.readAllStandardError()));

        // The next start: the database opens, the clean-up runs on its worker.
        QVERIFY(openFreshDb(file));
        removeStaleImageCopies();
        // Waits for the clean-up to end; checking earlier could still find the files it is about
        // to remove.
        QVERIFY(DB_Async.finish(20000));

        QCOMPARE(queryRows(file, "PRAGMA integrity_check"), QStringList{"ok"});
        const std::unique_ptr<PK> after = stored(id);
        QVERIFY(after);
        const QByteArray bytes = ut::file::toByteArray(cfg.img_dir + '/' + after->img);
        if (!switched) {
            QCOMPARE(after->jm, before->jm);
            QCOMPARE(after->img, before->img);
            QCOMPARE(after->cont, before->cont);
            QCOMPARE(bytes, beforeBytes);
        } else {
            // The flag must have flipped: 0 becomes 1 after an encryption, 1 becomes 0 after a
            // decryption.
            QCOMPARE(after->jm, before->jm ? 0u : 1u);
            // The new image has a name of its own, so old and new can lie side by side until the
            // row switches.
            QVERIFY(after->img != before->img);
        }
        // Whatever side won, the row and its file agree: the item opens with its password.
        ut::cipher::Password pw(PWD);
        bool ok = false;
        if (after->jm) {
            QCOMPARE(pw.decryptText(after->cont, &ok), TEXT);
            QVERIFY(ok);
            QCOMPARE(pw.decrypt(bytes, &ok), png);
            QVERIFY(ok);
        } else {
            QCOMPARE(after->cont, TEXT);
            QCOMPARE(bytes, png);
        }
        // Nothing is left but the row's image: no other image, no part file, no journal.
        QCOMPARE(imageFiles(), QStringList{after->img});
        QCOMPARE(QDir(cfg.base_dir + "/commits").entryList(QDir::Files), QStringList());
        QVERIFY(QDir(cfg.tmp_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void cleanupTestCase() {
        // Closing the database is itself a job for the worker, so it comes before the worker is
        // shut down.
        runOnDb([] { db.close(); });
        DB_Async.close();
        DB_Async.wait(5000);
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Checked before qExec, which would take "--child" for an option of its own.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(app.arguments());
    TstEncryptCrash t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_encryptcrash.moc"
