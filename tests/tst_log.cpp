/*
 * Drives the process-wide logger against a file in a temporary directory, then reads that file
 * back to check level filtering, line layout, appending and writes from several threads. Qt Test
 * runs the slots in declaration order, and they share the file path, the logger and cfg.log_level.
 * The first slot sets the path and makes the first init call, so the later ones depend on it.
 * Those later slots remove the file and call init again before logging, because init appends and
 * old lines would spoil their counts.
 */
#include "core/cfg.h"
#include "core/log.h"
#include "util/ut.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <vector>

namespace {

// Splits at CR LF only, so a lone LF would stay inside a line. The final terminator leaves an
// empty last piece, which is dropped: "a\r\nb\r\n" gives two lines, not three.
QStringList fileLines(const QString& path) {
    QString text = QString::fromUtf8(ut::file::toByteArray(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TstLog : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path;

private slots:
    void beforeInitNothingIsWritten() {
        // The process-wide writer has not been initialised yet in this test.
        path = dir.filePath("log.txt");
        cfg.log_level = "trace";
        // The level is already trace, so false here comes from the missing init and not from the
        // level.
        QVERIFY(!logger.isDebug());
        logger.error("early");
        QVERIFY(!ut::file::exists(path));
        logger.init(path);
    }

    void levels_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("written"); // which of t d i w e write
        QTest::addColumn<bool>("isDebug");
        QTest::newRow("trace") << "trace"
                               << "tdiwe" << true;
        QTest::newRow("debug") << "debug"
                               << "diwe" << true;
        QTest::newRow("info") << "info"
                              << "iwe" << false;
        QTest::newRow("warn") << "warn"
                              << "we" << false;
        QTest::newRow("error") << "error"
                               << "e" << false;
        // Level names are case-sensitive, and one that is not recognised silences everything,
        // errors included.
        QTest::newRow("capital D") << "Debug"
                                   << "" << false;
        QTest::newRow("unknown") << "verbose"
                                 << "" << false;
    }
    // Each message is a single letter, so the last characters of the lines, joined, spell out
    // which calls were written and in what order.
    void levels() {
        QFETCH(QString, level);
        QFETCH(QString, written);
        QFETCH(bool, isDebug);
        ut::file::rm(path);
        logger.init(path);
        // Set after init on purpose: the new level must apply without another init.
        cfg.log_level = level;
        logger.trace("t");
        logger.debug("d");
        logger.info("i");
        logger.warn("w");
        logger.error("e");
        QString got;
        for (const QString& l : fileLines(path))
            got += l.right(1);
        QCOMPARE(got, written);
        QCOMPARE(logger.isDebug(), isDebug);

        // The macros write what the calls write and build their message only then.
        ut::file::rm(path);
        logger.init(path);
        QString built;
        auto message = [&built](const char* m) {
            built += QLatin1String(m);
            return QString::fromLatin1(m);
        };
        LOG_TRACE(message("t"));
        LOG_DEBUG(message("d"));
        got.clear();
        for (const QString& l : fileLines(path))
            got += l.right(1);
        // Only the trace and debug macros are called, so the other letters go: "diwe" becomes "d"
        // and "iwe" becomes empty.
        const QString expected = QString(written).remove(QRegularExpression("[iwe]"));
        QCOMPARE(got, expected);
        QCOMPARE(built, expected);
    }

    void format() {
        ut::file::rm(path);
        logger.init(path);
        cfg.log_level = "trace";
        // The placeholders must reach the file unchanged, so message text may contain %1 without
        // being filled in.
        logger.info("db start %1 %2");
        logger.warn("w");
        logger.close();
        // Still expected in the file as the third line: close does not end logging.
        logger.error("after close");
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 3);
        const QRegularExpression re("^\\[ INFO\\] \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[ "
                                    "*[0-9a-f]{4,}\\] db start %1 %2$");
        QVERIFY2(re.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[1].startsWith("[ WARN] "));
        QVERIFY(lines[2].startsWith("[ERROR] ") && lines[2].endsWith("after close"));
        const QString tid =
            QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
        QVERIFY(lines[0].contains("[" + tid + "]"));
        // Appending: a second init keeps what is there.
        logger.init(path);
        logger.error("more");
        QCOMPARE(fileLines(path).size(), 4);
    }

    void threadsNeverInterleave() {
        ut::file::rm(path);
        logger.init(path);
        cfg.log_level = "debug";
        const int threads = 8, perThread = 500;
        const QString payload(300, QLatin1Char('x'));
        std::vector<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            // Captures by copy, so each worker keeps its own t while the loop moves on.
            workers.push_back(QThread::create([=] {
                for (int i = 0; i < perThread; ++i)
                    logger.debug(QStringLiteral("T%1 %2 %3").arg(t).arg(i).arg(payload));
            }));
            workers.back()->start();
        }
        // Waiting comes first because a running QThread must not be deleted, and the file is
        // complete only once all workers have ended.
        for (QThread* w : workers) {
            w->wait();
            delete w;
        }
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), threads * perThread);
        const QRegularExpression re(
            "^\\[DEBUG\\] [0-9: -]{19} \\[ *[0-9a-f]+\\] T(\\d) (\\d+) x{300}$");
        // Holds the next number expected from each thread, so a lost, repeated or swapped line
        // fails the comparison.
        QVector<int> next(threads, 0);
        for (const QString& l : lines) {
            const auto m = re.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l.left(80)));
            // Each thread's lines keep their order.
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[t]++);
        }
    }
};

QTEST_GUILESS_MAIN(TstLog)
#include "tst_log.moc"
