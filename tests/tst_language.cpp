// The interface's language beyond the program's own texts: a new home's first folders and
// welcome items.
#include "core/cfg.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "testdb.h"
#include "util/ut.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

const QString resInit = QStringLiteral(VESPERLY_SOURCE_DIR "/res_init");

QStringList rows(const QString& sql) {
    QStringList out;
    QSqlQuery q;
    q.exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class TstLanguage : public QObject {
    Q_OBJECT
private slots:
    void firstRunDataInTheLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("texts");
        const QStringList en{"1:Default:0", "2:resources:1"};
        QTest::newRow("Chinese") << "zh_CN" << QStringList{"1:默认:0", "2:资源:1"} << "/zh_CN";
        QTest::newRow("English") << "en_US" << en << "";
        // Other languages have no first-run data of their own.
        QTest::newRow("Traditional Chinese") << "zh_TW" << en << "";
        QTest::newRow("French") << "fr_FR" << en << "";
    }
    void firstRunDataInTheLanguage() {
        QFETCH(QString, lang);
        QFETCH(QStringList, folders);
        QFETCH(QString, texts);
        TestDb t;
        QVERIFY(t.ok());
        // A new home as the language sees it: nothing stored yet.
        QVERIFY(TestDb::scalar("delete from col").isNull());
        cfg.lang = lang;
        QCOMPARE(uiLanguage(), lang);
        QVERIFY(t.reopen(resInit));
        QCOMPARE(rows("select id||':'||name||':'||i from col order by id"), folders);
        for (const QString name : {"1-welcome.txt", "2-search.txt"}) {
            const int id = name.left(1).toInt();
            const auto item = pkDao.getPK(id);
            QVERIFY(item);
            QCOMPARE(item->cont, ut::file::readFile(resInit + texts + "/" + name));
            QCOMPARE(item->cid, 1u);
        }
        // The welcome text still shows the pictures and links the second text.
        const auto welcome = pkDao.getPK(1);
        QCOMPARE(welcome->refimgids, QStringLiteral("#3#4#"));
        QCOMPARE(welcome->refids, QStringLiteral("#2#"));
        QCOMPARE(pkDao.getPK(3)->cid, 2u);
    }
};

QTEST_GUILESS_MAIN(TstLanguage)
#include "tst_language.moc"
