// The sync round killed at every step (see support/crashtable.h): while it writes this
// computer's change file, while it applies another computer's, while it compacts. After the kill
// the data folder is whole, and a restarted round converges all the same: a computer that then
// reads the folder ends with the same records.
#include "core/cfg.h"
#include "core/startup.h"
#include "crashtable.h"
#include "features/items.h"
#include "features/sync/sync.h"
#include "features/tags.h"
#include "store/coldao.h"
#include "store/sqlite_manager.h"
#include "testenv.h"

#include <QDir>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QtTest>

using namespace syncfolder;

namespace {

QString syncDir() {
    return QDir::homePath() + QStringLiteral("/sync");
}

Where here() {
    return Where{cfg.base_dir, syncDir(), {}};
}

// Makes this process use the database of the data folder under `root` (a second computer's when
// root is not the home).
bool use(const QString& root) {
    db.close();
    cfg.data_dir = root;
    cfg.computePaths();
    QDir().mkpath(cfg.img_dir);
    return openDatabase(root + QStringLiteral("/no-res"));
}

// A folder with a tagged item in it.
void someRecords(const QString& prefix) {
    const Result<Collect> c = items::addCollect(prefix + QStringLiteral(" folder"));
    const Result<tags::Added> t = tags::add(prefix + QStringLiteral(" tag"));
    static_cast<void>(
        tags::setItemTags(items::add(c.value.id, prefix + QStringLiteral(" item")).value.id,
                          QStringLiteral("#%1#").arg(t.value.tag.id)));
}

void ackRound(const crash::Ack& ack) {
    const Report r = syncNow(here());
    if (r.ok)
        ack(QStringLiteral("round"),
            QStringLiteral("select (select count(*) from sync_dirty)=0 and (select count(*) "
                           "from sync_field)>0"));
}

// Writing: records of this computer, written out by the round.
void writePrepare() {
    someRecords(QStringLiteral("here"));
}

// Applying: another computer's records wait in the folder.
void applyPrepare() {
    const QString home = cfg.data_dir;
    if (!use(QDir::homePath() + QStringLiteral("/other")))
        return;
    someRecords(QStringLiteral("there"));
    static_cast<void>(syncNow(here()));
    use(home);
}

// Compacting: three rounds of this computer's have written files past the bound.
void compactPrepare() {
    for (int i = 0; i < 3; ++i) {
        someRecords(QStringLiteral("round %1").arg(i));
        static_cast<void>(syncNow(here()));
    }
}

// After a kill: the home's round runs again to its end, then a computer that joins reads the
// folder, the home reads what that one wrote, and both show the same records.
QString convergenceProblem(const TestHome& home) {
    home.enter();
    initCfg();
    initPath();
    if (!use(cfg.data_dir))
        return QStringLiteral("the home does not open again");
    const QString homeData = cfg.base_dir;
    Where mine{homeData, home.path() + QStringLiteral("/sync"), {}};
    if (const Report r = syncNow(mine); !r.ok)
        return QStringLiteral("the round after the kill failed: %1").arg(r.message);
    const QString joiner = home.path() + QStringLiteral("/joiner");
    use(joiner);
    Where theirs{cfg.base_dir, mine.syncDir, {}};
    static_cast<void>(syncNow(theirs));
    static_cast<void>(syncNow(theirs));
    const QString theirDump = dump(cfg.base_dir);
    use(home.path());
    static_cast<void>(syncNow(mine));
    const QString myDump = dump(homeData);
    db.close();
    if (myDump != theirDump)
        return QStringLiteral("the homes differ after the kill:\n%1\n----\n%2")
            .arg(myDump, theirDump);
    return QString();
}

} // namespace

class TstSyncCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAtEveryStep_data() {
        QTest::addColumn<QString>("name");
        for (const crash::Case& c : crash::cases())
            QTest::newRow(qPrintable(c.name)) << c.name;
    }
    void killedAtEveryStep() {
        QFETCH(QString, name);
        const crash::Case* c = crash::find(name);
        QVERIFY(c);
        QString why;
        const int steps = crash::stepsOfWholeRun(*c, &why);
        QVERIFY2(steps > 0, qPrintable(why));
        qInfo("%s: %d steps", qPrintable(name), steps);
        // Every third step (VESPERLY_CRASH_EVERY=1: every one); a round's count of steps may
        // differ by a few from one run to the next, so one that ends first is checked as well.
        const int every = qEnvironmentVariableIsSet("VESPERLY_CRASH_EVERY")
                              ? std::max(1, qEnvironmentVariableIntValue("VESPERLY_CRASH_EVERY"))
                              : 3;
        for (int n = 1; n <= steps; n += every) {
            TestHome home;
            crash::prepareHome(*c, home);
            const crash::Run r = crash::run(*c, home, n);
            QVERIFY2(r.killed || n > steps - 20,
                     qPrintable(QStringLiteral("step %1: %2").arg(n).arg(r.output)));
            const QStringList wrong = crash::problems(*c, home, r);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("killed at step %1 of %2:\n%3")
                                                     .arg(n)
                                                     .arg(steps)
                                                     .arg(wrong.join('\n'))));
            const QString problem = convergenceProblem(home);
            QVERIFY2(problem.isEmpty(),
                     qPrintable(QStringLiteral("killed at step %1: %2").arg(n).arg(problem)));
        }
    }
};

int main(int argc, char** argv) {
    crash::add({QStringLiteral("write change file"), writePrepare, ackRound, {}});
    crash::add({QStringLiteral("apply change file"), applyPrepare, ackRound, {}});
    crash::add({QStringLiteral("compact"),
                compactPrepare,
                [](const crash::Ack& ack) {
                    qputenv("VESPERLY_SYNC_COMPACT_BYTES", "1");
                    someRecords(QStringLiteral("last"));
                    ackRound(ack);
                },
                {}});
    crash::runChildIfAsked(argc, argv);
    QGuiApplication application(argc, argv);
    TstSyncCrash t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_synccrash.moc"
