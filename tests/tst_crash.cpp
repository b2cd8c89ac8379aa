// The crash table: each write killed at every step it has (see support/crashtable.h) leaves a
// database that is whole, no item pointing at a missing image, and every write that was said to
// be stored still stored. Rows for other writes are added in main() below.
#include "content/encrypt.h"
#include "core/cfg.h"
#include "crashtable.h"
#include "features/items.h"
#include "features/kindle/import.h"
#include "features/pick.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "testenv.h"
#include "util/cipher.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

namespace {

QString quoted(const QString& s) {
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Picks of an image with text, as the hotkey stores them.
void pickRun(const crash::Ack& ack) {
    for (int i = 0; i < 2; ++i) {
        QImage image(8 + i, 6, QImage::Format_RGB32);
        image.fill(i ? Qt::green : Qt::red);
        const QString text = QStringLiteral("picked %1").arg(i);
        const PickResult r = storePick(&image, text);
        if (r.success)
            ack(text, QStringLiteral("select count(*) from pk where id=%1 and cid<>0 and cont=%2 "
                                     "and img<>''")
                          .arg(r.id)
                          .arg(quoted(text)));
    }
}

// Saves of the editor, one after the other, on the item the preparation made.
void editorPrepare() {
    PK pk;
    pk.cid = colDao.getFirstID();
    pk.cont = QStringLiteral("first text");
    pkDao.add(&pk);
}
void editorRun(const crash::Ack& ack) {
    const unsigned int id = pkDao.getMaxId();
    for (int i = 1; i <= 3; ++i) {
        const QString text = QStringLiteral("saved %1 ").arg(i).repeated(200);
        if (items::update(id, text, QString()).status == items::TextUpdate::Saved)
            ack(QStringLiteral("text"),
                QStringLiteral("select count(*) from pk where id=%1 and cont=%2")
                    .arg(id)
                    .arg(quoted(text)));
    }
}

// Collections deleted from the middle of the list: the positions after close up in the same
// transaction.
void collectionsPrepare() {
    for (int i = 0; i < 4; ++i)
        static_cast<void>(items::addCollect(QStringLiteral("folder %1").arg(i)));
}
void collectionsRun(const crash::Ack& ack) {
    for (const Collect& c : colDao.getAll()) {
        if (!c.name.startsWith(QLatin1String("folder")) || c.name.endsWith(QLatin1Char('3')))
            continue;
        if (items::deleteCollect(c.id).isEmpty())
            ack(c.name, QStringLiteral("select count(*)=0 from col where id=%1").arg(c.id));
    }
}

// An item with an image locked and unlocked again: each commit writes the new image under a new
// name before the row switches to it in one transaction, so a kill anywhere leaves the row with
// an image that is there and matches its flag.
const QString LOCK_TEXT = QStringLiteral("locked in the crash table");
void lockPrepare() {
    const QString name = QStringLiteral("2023/lock.8.6.png");
    QDir().mkpath(cfg.img_dir + QStringLiteral("/2023"));
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(cfg.img_dir + QLatin1Char('/') + name, "PNG");
    PK pk;
    pk.cid = colDao.getFirstID();
    pk.cont = LOCK_TEXT;
    pk.img = name;
    pkDao.add(&pk);
}
void lockRun(const crash::Ack& ack) {
    ut::cipher::testing::fixRandom(QByteArray(), QByteArray(), ut::cipher::Cost{1, 8});
    const unsigned int id = pkDao.getMaxId();
    for (const bool decrypting : {false, true}) {
        const std::unique_ptr<PK> pk = pkDao.getPK(id);
        const Result<QVariantMap> step = decrypting ? stepDecrypt(*pk, QStringLiteral("pw"))
                                                    : stepEncrypt(*pk, QStringLiteral("pw"));
        if (step.ok() && commitStep(id, step.value.value(QStringLiteral("cont")).toString()) == 0)
            ack(QStringLiteral("lock"),
                QStringLiteral("select count(*) from pk where id=%1 and jm=%2")
                    .arg(id)
                    .arg(decrypting ? 0 : 1));
    }
}

// A Kindle clippings file imported over an earlier import of its first part: one transaction
// keeps the import whole or leaves the earlier state, and importing the file again afterwards
// adds exactly what is missing.
const QString CLIPPINGS = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/merge.txt");
QString partOfClippings() {
    return QDir::homePath() + QStringLiteral("/part.txt");
}
void kindlePrepare() {
    QFile full(CLIPPINGS);
    if (!full.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(CLIPPINGS));
    const QByteArray clippings = full.readAll();
    int at = 0;
    for (int i = 0; i < 10 && at >= 0; ++i)
        at = clippings.indexOf("==========", at + 1);
    QFile part(partOfClippings());
    if (at < 0 || !part.open(QIODevice::WriteOnly) ||
        part.write(clippings.left(at) + "==========\n") < 0)
        qFatal("cannot write the first clippings");
    part.close();
    if (!kindle::importClippings(partOfClippings()).ok)
        qFatal("the first clippings were not imported");
}
void kindleRun(const crash::Ack& ack) {
    const kindle::ImportStats s = kindle::importClippings(CLIPPINGS);
    if (s.ok)
        ack(QStringLiteral("import"),
            QStringLiteral(
                "select (select count(*) from work)=4 and (select count(*) from note)=23 "
                "and (select count(*) from note where del=0)=17 and (select count(*) "
                "from env where k='LAST_IMP_PATH' and v=%1)=1")
                .arg(quoted(CLIPPINGS)));
}

} // namespace

class TstCrash : public QObject {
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
        // Once to its end: it stores everything, and says how many steps it has.
        QString why;
        const int steps = crash::stepsOfWholeRun(*c, &why);
        QVERIFY2(steps > 0, qPrintable(why));
        qInfo("%s: %d steps", qPrintable(name), steps);
        for (int n = 1; n <= steps; ++n) {
            TestHome home;
            crash::prepareHome(*c, home);
            const crash::Run r = crash::run(*c, home, n);
            QVERIFY2(r.killed, qPrintable(QStringLiteral("step %1: %2").arg(n).arg(r.output)));
            const QStringList wrong = crash::problems(*c, home, r);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("killed at step %1 of %2:\n%3")
                                                     .arg(n)
                                                     .arg(steps)
                                                     .arg(wrong.join('\n'))));
            if (!c->again)
                continue;
            const crash::Run after = crash::run(*c, home, 0);
            QVERIFY2(!after.killed && !after.acks.isEmpty(), qPrintable(after.output));
            const QStringList wrongAfter = crash::problems(*c, home, after);
            QVERIFY2(wrongAfter.isEmpty(),
                     qPrintable(QStringLiteral("run again after the kill at step %1:\n%2")
                                    .arg(n)
                                    .arg(wrongAfter.join('\n'))));
        }
    }
};

int main(int argc, char** argv) {
    crash::add({QStringLiteral("pick"),
                nullptr,
                pickRun,
                {QStringLiteral("select count(*)=0 from pk where cid=0")}});
    crash::add({QStringLiteral("editor save"),
                editorPrepare,
                editorRun,
                {QStringLiteral("select count(*)=1 from pk where cont like 'saved %' or cont="
                                "'first text'")}});
    crash::add({QStringLiteral("collection delete"),
                collectionsPrepare,
                collectionsRun,
                {QStringLiteral("select count(*)=max(i)+1 and min(i)=0 from col")}});
    crash::add({QStringLiteral("encryption commit both ways"),
                lockPrepare,
                lockRun,
                {QStringLiteral("select count(*)=1 from pk where (jm=1 and cont like 'vy2:%') or "
                                "(jm=0 and cont='locked in the crash table')")}});
    // The earlier import or the whole one, never a part, and its settings with it.
    crash::add({QStringLiteral("kindle import"),
                kindlePrepare,
                kindleRun,
                {QStringLiteral("select (select count(*) from note) in (10, 23) and (select "
                                "count(*) from work) in (1, 4)"),
                 QStringLiteral("select ((select count(*) from note)=23) = (select count(*)=1 "
                                "from env where k='LAST_IMP_PATH' and v like '%merge.txt')")},
                true});
    crash::runChildIfAsked(argc, argv);
    QGuiApplication application(argc, argv);
    TstCrash t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_crash.moc"
