// VESPERLY_TEST_SERIAL: runs the app on an X server of its own and presses its hotkey.
// The translation files against the texts of the sources (lupdate over qml/ and src/ into copies
// of the files), and the language the real app shows for its configuration and the system locale.
#include "notificationsink.h"
#include "testenv.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

struct Entry {
    QString translation;
    QString type; // "", "unfinished", "vanished" or "obsolete"
    // An unfinished entry still counts as active: its text is in use, and the test reports it as
    // not translated rather than as having no entry.
    [[nodiscard]] bool active() const {
        return type != QLatin1String("vanished") && type != QLatin1String("obsolete");
    }
};
// Keyed by context and source text.
using Entries = QMap<QPair<QString, QString>, Entry>;

// Writes to error only on failure and leaves it alone otherwise, so one string can collect the
// outcome of several calls. After a failure the result may be empty or partial, so callers check
// error before using it.
Entries readTs(const QString& path, QString* error) {
    Entries out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return out;
    }
    QXmlStreamReader xml(&f);
    QString context;
    QString source;
    Entry entry;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Clears what the previous message left, so a message without a source element cannot
            // be filed under the text before it.
            source.clear();
            entry = Entry();
        } else if (name == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The attribute has to be read first: readElementText moves the reader on to the
            // closing tag, where the attributes are gone.
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            // Plural entries hold their forms in child elements, which the default mode of
            // readElementText treats as an error; this mode joins their text.
            entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // The entry is stored once its translation is read, which relies on name and source
            // coming earlier in the file. A later message with the same context and source
            // replaces the earlier one.
            out.insert({context, source}, entry);
        }
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return out;
}

// The numbers of the %1-style arguments, sorted.
QList<int> placeholders(const QString& text) {
    QList<int> out;
    // Matches "%1" as well as the localized "%L1", and takes all digits, so "%12" is 12. "%n" has
    // no digits and is not compared.
    static const QRegularExpression re(QStringLiteral("%L?(\\d+)"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1).toInt();
    // Sorting lets a translation reorder its arguments: "%2 of %1" and "%1 of %2" both give 1, 2.
    // Repeats are kept, so using an argument twice where the source has it once is a difference.
    std::sort(out.begin(), out.end());
    return out;
}

QString tsFile(const QString& dir, const QString& lang) {
    return dir + QStringLiteral("/vesperly_") + lang + QStringLiteral(".ts");
}

const QStringList LANGS{QStringLiteral("en_US"), QStringLiteral("zh_CN")};

} // namespace

// Checks translations from two sides: the .ts files as data, and the running app as a user sees
// it. The X server and the notification sink are created once and shared by the tests, while each
// language row gets its own home directory and app process.
class TstTranslations : public QObject {
    Q_OBJECT
    std::unique_ptr<XServer> x;
    std::unique_ptr<NotificationSink> sink;

private slots:
    void initTestCase() {
        x = std::make_unique<XServer>();
        QVERIFY(x->isRunning());
        sink = std::make_unique<NotificationSink>(); // the app inherits the private bus
        QVERIFY(sink->isRunning());
    }

    // Every text of the sources has a finished entry in both files, with the same arguments;
    // the English one may equal the source. A text added to the code without its entries fails
    // here, named with its context.
    void everyTextHasItsTranslations() {
        const QString committed = QStringLiteral(VESPERLY_SOURCE_DIR "/translations");
        // The update script rewrites the files it is given, so it works on copies and the
        // committed files stay as they are for the comparison.
        QTemporaryDir tmp;
        for (const QString& lang : LANGS)
            QVERIFY(QFile::copy(tsFile(committed, lang), tsFile(tmp.path(), lang)));
        QProcess update;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUPDATE"), QStringLiteral(VESPERLY_LUPDATE));
        update.setProcessEnvironment(env);
        // Puts the script's error output into the same stream, so the readAll in the failure
        // message shows it too.
        update.setProcessChannelMode(QProcess::MergedChannels);
        update.start(QStringLiteral(VESPERLY_SOURCE_DIR "/scripts/translations"),
                     {QStringLiteral("--ts-dir"), tmp.path()});
        QVERIFY(update.waitForFinished(60000));
        // An exit code means something only after a normal exit, so both are checked.
        QVERIFY2(update.exitStatus() == QProcess::NormalExit && update.exitCode() == 0,
                 update.readAll().constData());

        // Problems are collected over both languages and reported together, so one run lists every
        // text that needs work.
        QStringList problems;
        int texts = 0;
        for (const QString& lang : LANGS) {
            QString error;
            // current says which texts the sources use now; stored says what is committed for
            // them. The loop walks current, so entries left only in the committed file are not
            // reported.
            const Entries current = readTs(tsFile(tmp.path(), lang), &error);
            const Entries stored = readTs(tsFile(committed, lang), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            for (auto it = current.cbegin(); it != current.cend(); ++it) {
                if (!it->active())
                    continue;
                ++texts;
                // This arg overload fills the three places in one pass. Chained calls would also
                // replace a "%1" inside the source text and garble the message.
                const QString where =
                    QStringLiteral("%1 %2 \"%3\": ").arg(lang, it.key().first, it.key().second);
                const auto s = stored.constFind(it.key());
                if (s == stored.cend() || !s->active())
                    problems << where + QStringLiteral("no entry");
                else if (!s->type.isEmpty() || s->translation.isEmpty())
                    problems << where + QStringLiteral("not translated");
                else if (placeholders(s->translation) != placeholders(it.key().second))
                    problems << where +
                                    QStringLiteral("other arguments in \"%1\"").arg(s->translation);
            }
        }
        // Without any text the loop reports no problem and the test would pass without having
        // checked anything.
        QVERIFY2(texts > 0, "lupdate found no texts");
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("run `cmake --build build --target "
                                           "update_translations`, then give each zh_CN text "
                                           "its Chinese form in translations/:\n  ") +
                            problems.join(QStringLiteral("\n  "))));
    }

    // The configured language, or the system's when none is configured, picks the texts of the
    // window and of the pick notification; a language without a file shows the source texts.
    void languageChoosesTheTexts_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("locale");
        // The end of the app's log line: the language it chose, then 1 if a file was loaded or 0
        // if not.
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QString>("pickTitle");
        QTest::addColumn<QString>("pickBody");
        const QString zhImported = QStringLiteral("导入完成1/1");
        const QString zhTitle = QStringLiteral("摘录成功");
        const QString zhBody = QStringLiteral("文本，5 个字符");
        QTest::newRow("zh_CN") << "zh_CN" << QByteArray("C.UTF-8") << "zh_CN 1" << zhImported
                               << zhTitle << zhBody;
        QTest::newRow("system zh_CN")
            << "" << QByteArray("zh_CN.UTF-8") << "zh_CN 1" << zhImported << zhTitle << zhBody;
        // The system locale is Chinese here, so English texts show that the configured language
        // wins over it.
        QTest::newRow("en_US") << "en_US" << QByteArray("zh_CN.UTF-8") << "en_US 1"
                               << "Imported1/1"
                               << "Saved to Vesperly"
                               << "Text, 5 characters";
        // Every English variant reads the English forms.
        QTest::newRow("en_GB") << "en_GB" << QByteArray("C.UTF-8") << "en_GB 1"
                               << "Imported1/1"
                               << "Saved to Vesperly"
                               << "Text, 5 characters";
        // The title tells the source text from the English file: "Pick Success" is in the code,
        // "Saved to Vesperly" comes from the translation.
        QTest::newRow("no such file") << "fr_FR" << QByteArray("C.UTF-8") << "fr_FR 0"
                                      << "Imported1/1"
                                      << "Pick Success"
                                      << "Text, 5 characters";
    }

    void languageChoosesTheTexts() {
        QFETCH(QString, lang);
        QFETCH(QByteArray, locale);
        QFETCH(QString, loaded);
        QFETCH(QString, imported);
        QFETCH(QString, pickTitle);
        QFETCH(QString, pickBody);
        // The sink is shared by all rows; a notification left from the row before would break the
        // count of exactly one below.
        sink->clear();
        TestHome home;
        home.writeCfg(QStringLiteral("log.level=debug\nlang=") + lang);
        const QString log = home.path() + QStringLiteral("/vesperly/log.txt");
        // The child takes its environment when it starts, so LC_ALL, which overrides the other
        // locale variables, is changed only around the constructor. If it was unset before, it
        // comes back empty, which locale lookup treats the same.
        const QByteArray oldLocale = qgetenv("LC_ALL");
        qputenv("LC_ALL", locale);
        AppProcess app(home, QStringList(), x->display());
        qputenv("LC_ALL", oldLocale);
        // countInFile looks at the log just once, so the start has to be complete before the lines
        // are counted.
        QVERIFY(app.waitForLog(log, QStringLiteral("vesperly started")));
        QCOMPARE(countInFile(log, QStringLiteral("load translator file ") + loaded), 1);
        // Qt's own dialogs and buttons speak Chinese too (qttranslations5-l10n).
        if (loaded.startsWith(QLatin1String("zh_CN")))
            QCOMPARE(countInFile(log, QStringLiteral("load Qt translations zh_CN 3")), 1);
        // A key pressed before the app has grabbed the hotkey would be lost, and no notification
        // would follow.
        QVERIFY(app.waitForLog(log, QStringLiteral("global hotkey Ctrl+Alt+X registered")));

        // "hello" has five characters, the number the expected notification bodies contain.
        QVERIFY(x->clipText(QStringLiteral("hello")));
        QCOMPARE(x->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+x")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sink->notes().size(), 1, 20000);
        QCOMPARE(sink->notes()[0].title, pickTitle);
        QCOMPARE(sink->notes()[0].body, pickBody);
        // The status line is the window's title.
        QByteArray out;
        x->run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(app.proc().processId())},
               {}, &out);
        // xdotool prints one window id per line and the first is used. split returns at least one
        // piece even for empty output, so first() is valid and the check below catches the empty
        // id.
        const QString win = QString::fromLatin1(out).split(QLatin1Char('\n')).first().trimmed();
        QVERIFY(!win.isEmpty());
        // A lambda, so that the macro below asks for the title anew on each try; the status may
        // change a little after the notification arrives.
        auto title = [&] {
            QByteArray t;
            x->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), win}, {}, &t);
            return QString::fromUtf8(t).trimmed();
        };
        QTRY_COMPARE_WITH_TIMEOUT(title(), imported, 5000);
        QCOMPARE(app.terminate(), 0);
    }
};

// No GUI application is needed in the test process: the windows belong to the app it starts.
QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
