// Item encryption through the facade, on the real workers and a real database: the two steps,
// the commit, and what is refused (wrong password, an unreadable image, no step to commit).
#include "content/encrypt.h"
#include "content/external.h"
#include "content/vy.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString PWD = QStringLiteral("correct horse 马");
const QString TEXT = QStringLiteral("Geheimnis 秘密\r\nsecond line ![1] !(2021/ref.4.3.png)");

class Window final : public QObject {
    Q_OBJECT
public:
    QMap<unsigned int, QVariant> answers;
    QList<QPair<unsigned int, QString>> stats;
    Q_INVOKABLE void onCallback(const QVariant& id, const QVariant& v) {
        answers.insert(id.toUInt(), v);
    }
    Q_INVOKABLE void setStat(const QVariant& code, const QVariant& text) {
        stats << qMakePair(code.toUInt(), text.toString());
    }
};

QByteArray pngOf(const QString& path) {
    return ut::img::toByteArray(path, "PNG");
}

} // namespace

class TstEncrypt : public QObject {
    Q_OBJECT

    TestHome home;
    App* facade = nullptr;
    Window window;
    int dbNumber = 0;
    unsigned int nextCb = 100;

    // Everything posted so far has run and its deliveries have arrived.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QVERIFY(DB_Async.finish(20000));
            QVERIFY(Com_Async.finish(20000));
            QCoreApplication::processEvents();
        }
        QTest::qWait(20);
    }

    std::unique_ptr<PK> stored(unsigned int id) {
        std::unique_ptr<PK> pk;
        runOnDb([&] { pk = pkDao.getPK(id); });
        return pk;
    }

    unsigned int addItem(const QString& cont, const QString& img) {
        PK pk;
        pk.cid = 1;
        pk.cont = cont;
        pk.img = img;
        runOnDb([&] { pkDao.add(&pk); });
        return pk.id;
    }

    QString writeJpeg(const QString& name, int w, int h) {
        const QString path = cfg.img_dir + '/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(qRgb(10, 200, 30));
        img.setPixel(1, 1, qRgb(255, 0, 0));
        img.save(path, "JPG");
        return path;
    }

    // One step or commit: its answer, or an invalid value when none came.
    QVariant run(const std::function<void(unsigned int)>& call) {
        const unsigned int cb = ++nextCb;
        call(cb);
        settle();
        return window.answers.value(cb);
    }

    QString tmpCopy(const QString& img) const { return cfg.tmp_dir + '/' + img; }

    // No stray files next to the image (partial writes, backups).
    QStringList strays() const {
        QStringList out;
        QDirIterator it(cfg.img_dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(".part") || f.endsWith(".bak"))
                out << f;
        }
        // No commit left half done.
        for (const QString& f : QDir(cfg.base_dir + "/commits").entryList(QDir::Files))
            out << f;
        return out;
    }

private slots:
    void initTestCase() {
        home.enter();
        cfg.log_level = QStringLiteral("trace");
        // Cheap derivations: the default cost is the known-answer test's.
        ut::cipher::testing::fixRandom(QByteArray(), QByteArray(), ut::cipher::Cost{1, 8});
        QDir().mkpath(cfg.img_dir);
        logger.init(cfg.log_file);
        setRootObject(&window);
        DB_Async.start();
        Com_Async.start();
        facade = new App();
    }

    void init() {
        const QString file = home.path() + QStringLiteral("/db%1.data").arg(++dbNumber);
        QVERIFY(openFreshDb(file));
        window.answers.clear();
        window.stats.clear();
    }

    // Encrypt, commit, view, decrypt, commit: the item ends as it began; while encrypted it
    // holds the ciphertext of the text and of the image as PNG, and no references.
    void fullCycle() {
        const QString source = writeJpeg("2021/main.8.6.png", 8, 6);
        const QByteArray png = pngOf(source);
        const unsigned int ref = addItem("the referenced one", "2021/ref.4.3.png");
        const unsigned int id = addItem(TEXT, "2021/main.8.6.png");
        QCOMPARE(stored(id)->refids, QStringLiteral("#1#"));
        QCOMPARE(stored(id)->refimgids, QStringLiteral("#1#"));

        const QVariantMap enc = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); }).toMap();
        const QString cipherText = enc.value("cont").toString();
        QVERIFY2(cipherText.startsWith("vy2:"), qPrintable(cipherText));
        ut::cipher::Password pw(PWD);
        bool ok = false;
        QCOMPARE(pw.decryptText(cipherText, &ok), TEXT);
        QVERIFY(ok);
        QCOMPARE(enc.value("cid").toUInt(), 1u);
        QCOMPARE(enc.value("simple_cont").toString(), cipherText.left(200));
        const QByteArray sealed = ut::file::toByteArray(tmpCopy("2021/main.8.6.png"));
        QVERIFY(sealed.startsWith("VYC2"));
        QCOMPARE(pw.decrypt(sealed, &ok), png);
        // The text and the image share one salt: one key derivation opens both.
        QCOMPARE(sealed.mid(12, 16),
                 QByteArray::fromBase64(cipherText.mid(4).toLatin1()).mid(12, 16));
        QCOMPARE(fileMode(tmpCopy("2021/main.8.6.png")), 0600);
        QCOMPARE(stored(id)->jm, 0u); // the step stores nothing

        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, cipherText, cb); }),
                 QVariant(0));
        std::unique_ptr<PK> pk = stored(id);
        QCOMPARE(pk->jm, 1u);
        QCOMPARE(pk->cont, cipherText);
        // The encrypted image lies under a new name; the plain file, shown by nothing else, is
        // gone.
        QVERIFY(pk->img != QStringLiteral("2021/main.8.6.png"));
        QVERIFY2(pk->img.startsWith("2021/") && pk->img.endsWith(".8.6.png"), qPrintable(pk->img));
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + pk->img), sealed);
        QCOMPARE(fileMode(cfg.img_dir + '/' + pk->img), 0644);
        QVERIFY(!QFile::exists(source));
        // The plaintext's references stay known, so its image is still counted as shown.
        QCOMPARE(pk->refids, QStringLiteral("#1#"));
        QCOMPARE(pk->refimgids, QStringLiteral("#1#"));
        unsigned int shows = 0;
        runOnDb([&] { shows = pkDao.countImgRefrence("!(2021/ref.4.3.png)", ref); });
        QCOMPARE(shows, 1u);
        QVERIFY(pk->lst > 0);
        QVERIFY(!QFile::exists(tmpCopy("2021/main.8.6.png")));
        QCOMPARE(strays(), QStringList());
        const QString lockedImg = pk->img;

        // Viewing: the decrypt step alone; the item stays encrypted.
        const QVariantMap dec = run([&](unsigned cb) { facade->decrypt(id, PWD, cb); }).toMap();
        const QString plain = QString(TEXT).replace("\r\n", "\n");
        QCOMPARE(dec.value("cont").toString(), plain);
        QCOMPARE(dec.value("id").toUInt(), id);
        QVERIFY(dec.contains("html"));
        QCOMPARE(ut::file::toByteArray(tmpCopy(lockedImg)), png);
        QCOMPARE(fileMode(tmpCopy(lockedImg)), 0600);
        QCOMPARE(stored(id)->jm, 1u);

        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, plain, cb); }),
                 QVariant(0));
        pk = stored(id);
        QCOMPARE(pk->jm, 0u);
        QCOMPARE(pk->cont, plain);
        QCOMPARE(pk->refids, QStringLiteral("#1#"));
        QVERIFY(pk->img != lockedImg);
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + pk->img), png);
        QVERIFY(!QFile::exists(cfg.img_dir + '/' + lockedImg));
        QVERIFY(!QFile::exists(tmpCopy(lockedImg)));
        QCOMPARE(strays(), QStringList());

        // Neither the password nor the text ever reaches the log.
        const QByteArray log = ut::file::toByteArray(cfg.log_file);
        QVERIFY(!log.contains(PWD.toUtf8()));
        QVERIFY(!log.contains("Geheimnis"));
        QVERIFY(log.contains("ensureEncryptOrDecrypt id"));
    }

    // An item locked the old way opens as before; locked again, it is written the new way.
    void oldItemLockedAgainIsNew() {
        const QString source = writeJpeg("2019/old.8.6.png", 8, 6);
        const QByteArray png = pngOf(source);
        ut::file::writeData(source, ut::cipher::encryptAES(PWD, png), ut::PERM_DATA);
        const unsigned int id = addItem(QString(), "2019/old.8.6.png");
        const QString oldText = ut::cipher::encryptTextAES(PWD, "locked in 2019");
        runOnDb([&] { pkDao.updatePK(id, oldText, 1, 1); });

        const QVariantMap dec = run([&](unsigned cb) { facade->decrypt(id, PWD, cb); }).toMap();
        QCOMPARE(dec.value("cont").toString(), QStringLiteral("locked in 2019"));
        QCOMPARE(ut::file::toByteArray(tmpCopy("2019/old.8.6.png")), png);
        QCOMPARE(stored(id)->cont, oldText); // nothing converted behind the user's back
        QCOMPARE(
            run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, "locked in 2019", cb); }),
            QVariant(0));
        QCOMPARE(stored(id)->jm, 0u);
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + stored(id)->img), png);

        const QString c = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); })
                              .toMap()
                              .value("cont")
                              .toString();
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, c, cb); }), QVariant(0));
        const std::unique_ptr<PK> pk = stored(id);
        QVERIFY(pk->cont.startsWith("vy2:"));
        QVERIFY(ut::file::toByteArray(cfg.img_dir + '/' + pk->img).startsWith("VYC2"));
    }

    // An image that another item or note shows, or that is another item's main image (the
    // resources item of an import), is never overwritten: the encrypted item gets its own copy.
    void sharedImageKept_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("another item's text") << "item";
        QTest::newRow("a note's text") << "note";
        QTest::newRow("the resources item") << "resources";
        QTest::newRow("its own text") << "own";
    }
    void sharedImageKept() {
        QFETCH(QString, how);
        const QString name = "2022/shared.8.6.png";
        const QString source = writeJpeg(name, 8, 6);
        const QByteArray before = ut::file::toByteArray(source);
        const unsigned int a =
            addItem(how == "own" ? "look: !(" + name + ")" : QStringLiteral("A"), name);
        unsigned int other = 0;
        if (how == "item")
            other = addItem("C shows !(" + name + ")", QString());
        else if (how == "resources")
            other = addItem(QString(), name);
        else if (how == "note")
            runOnDb([&] {
                QVERIFY(db.execute("addWork", "insert into work(id,name) values(77,'book')"));
                QVERIFY(db.execute("addNote", "insert into note(id,wid,cont) values(88,77,'!(" +
                                                  name + ")')"));
            });
        const QString c =
            run([&](unsigned cb) { facade->encrypt(a, PWD, cb); }).toMap().value("cont").toString();
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(a, c, cb); }), QVariant(0));
        QCOMPARE(ut::file::toByteArray(source), before);
        const std::unique_ptr<PK> pk = stored(a);
        QVERIFY(pk->img != name);
        QVERIFY(ut::file::toByteArray(cfg.img_dir + '/' + pk->img).startsWith("VYC2"));
        if (other)
            QCOMPARE(stored(other)->img, how == "resources" ? name : QString());
        // Decrypted again, it has a plain copy of its own; the shared file is still untouched.
        const QVariantMap dec = run([&](unsigned cb) { facade->decrypt(a, PWD, cb); }).toMap();
        QCOMPARE(run([&](unsigned cb) {
                     facade->ensureEncryptOrDecrypt(a, dec.value("cont").toString(), cb);
                 }),
                 QVariant(0));
        QCOMPARE(ut::file::toByteArray(source), before);
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + stored(a)->img),
                 pngOf(cfg.img_dir + '/' + stored(a)->img));
        QVERIFY(!QFile::exists(cfg.img_dir + '/' + pk->img));
    }

    // Every stored form opens with the right password and is refused otherwise, the item and
    // the exchange file unchanged: version 1 and 2, text and image, in an item and in a .vy file.
    void openOrRefuse_data() {
        QTest::addColumn<QString>("container"); // "item" or "vy"
        QTest::addColumn<QString>("form");      // "text" or "image"
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("mutation");
        QTest::addColumn<bool>("opens");
        const QStringList v2Mutations{"wrong password", "header", "salt",     "nonce",
                                      "ciphertext",     "tag",    "truncated"};
        for (const QString container : {"item", "vy"}) {
            for (const QString form : {"text", "image"}) {
                for (const int version : {1, 2}) {
                    auto row = [&](const QString& mutation, bool opens) {
                        QTest::addRow("%s %s v%d %s", qPrintable(container), qPrintable(form),
                                      version, qPrintable(mutation))
                            << container << form << version << mutation << opens;
                    };
                    row("right password", true);
                    if (version == 2) {
                        for (const QString& m : v2Mutations)
                            row(m, false);
                    } else {
                        // The old format has no tag: only what cannot be its output is told.
                        row("wrong password", false);
                        row("truncated", false);
                    }
                    if (form == "text")
                        row("not Base64", false);
                }
            }
        }
    }
    void openOrRefuse() {
        QFETCH(QString, container);
        QFETCH(QString, form);
        QFETCH(int, version);
        QFETCH(QString, mutation);
        QFETCH(bool, opens);
        const QString secret = QStringLiteral("Geheimnis 秘密 with enough bytes for two blocks");
        const QString name = "2024/t.8.6.png";
        const QByteArray png = pngOf(writeJpeg(name, 8, 6));
        ut::cipher::Password pw(PWD);
        const bool text = form == "text";
        QByteArray bytes = text ? secret.toUtf8() : png;
        bytes = version == 2 ? pw.seal(bytes) : pw.sealV1(bytes);
        const QMap<QString, int> at{{"header", 9},
                                    {"salt", 12 + 3},
                                    {"nonce", 28 + 5},
                                    {"ciphertext", 53},
                                    {"tag", bytes.size() - 3}};
        if (at.contains(mutation))
            bytes[at.value(mutation)] = char(bytes.at(at.value(mutation)) ^ 0x01);
        if (mutation == "truncated")
            bytes.chop(5);
        QString cont;
        if (text) {
            const QString b64 = QString::fromLatin1(bytes.toBase64());
            cont = version == 2 ? "vy2:" + b64 : b64;
            if (mutation == "not Base64")
                cont = version == 2 ? "vy2:@@ not base64 @@" : "@@ not base64 @@";
        }
        const QString pwd = mutation == "wrong password" ? QStringLiteral("wrong") : PWD;
        const QString stored = text ? cont : QString();
        ut::file::writeData(cfg.img_dir + '/' + name, bytes, ut::PERM_DATA);
        const QString img = text ? QString() : name;

        if (container == "item") {
            const unsigned int id = addItem(QString(), img);
            runOnDb([&] { pkDao.updatePK(id, stored, 1, 1); });
            window.stats.clear();
            const QVariant answer = run([&](unsigned cb) { facade->decrypt(id, pwd, cb); });
            QCOMPARE(answer.isValid(), opens);
            if (opens && text)
                QCOMPARE(answer.toMap().value("cont").toString(), secret);
            if (opens && !text)
                QCOMPARE(ut::file::toByteArray(tmpCopy(name)), png);
            if (!opens) {
                QCOMPARE(window.stats.value(0).second,
                         QStringLiteral("Wrong password, or the item is damaged."));
                QVERIFY(!QFile::exists(tmpCopy(name)));
            }
            const std::unique_ptr<PK> after = this->stored(id);
            QCOMPARE(after->jm, 1u);
            QCOMPARE(after->cont, stored);
            QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + name), bytes);
        } else {
            QString c = stored;
            const QByteArray payload = vy.buildPayload(
                QStringLiteral("0123456789abcdef0123456789abcdef"), img, c, VYContent::Encrypted);
            VYItem item;
            const VYStatus status = vy.readPayload(payload, "x.vy", pwd, &item);
            QCOMPARE(status == VYStatus::Ok, opens);
            if (!opens)
                QCOMPARE(status, VYStatus::WrongPassword);
            if (opens && text)
                QCOMPARE(item.cont, secret);
            if (opens && !text)
                QCOMPARE(ut::file::toByteArray(cfg.img_dir + item.img), png);
            QDir(cfg.img_dir + "/tmp").removeRecursively();
        }
        QFile::remove(tmpCopy(name));
    }

    // The plaintext an external edit left in the item's edit file goes with the encryption, and
    // a run that did not shut down leaves none: the start-up clean-up removes the edit files of
    // encrypted items, and only those.
    void editFilesOfEncryptedItems() {
        QDir().mkpath(cfg.tmp_dir);
        const unsigned int id = addItem("edited outside", QString());
        const QString edit = tmpFilePath(id, false);
        QVERIFY(writeTmpFile(edit, "edited outside"));
        const QString c = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); })
                              .toMap()
                              .value("cont")
                              .toString();
        QVERIFY(QFile::exists(edit)); // the step alone changes nothing
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, c, cb); }), QVariant(0));
        QVERIFY(!QFile::exists(edit));

        const unsigned int locked = addItem("secret", QString());
        runOnDb([&] { pkDao.updatePK(locked, ut::cipher::encryptTextAES(PWD, "secret"), 1, 1); });
        const unsigned int plain = addItem("still being edited", QString());
        const QStringList kept{tmpFilePath(plain, false), tmpFilePath(locked, true),
                               tmpFilePath(locked, false) + "~"};
        for (const QString& f : kept + QStringList{tmpFilePath(locked, false)})
            QVERIFY(writeTmpFile(f, "text"));
        removeStaleImageCopies();
        settle();
        QVERIFY(!QFile::exists(tmpFilePath(locked, false)));
        for (const QString& f : kept)
            QVERIFY2(QFile::exists(f), qPrintable(f));
    }

    // Two items with the same text and password get different ciphertexts.
    void sameTextDifferentCiphertext() {
        const unsigned int a = addItem("same words", QString());
        const unsigned int b = addItem("same words", QString());
        const QString ca =
            run([&](unsigned cb) { facade->encrypt(a, PWD, cb); }).toMap().value("cont").toString();
        const QString cb2 =
            run([&](unsigned cb) { facade->encrypt(b, PWD, cb); }).toMap().value("cont").toString();
        QVERIFY(ca != cb2);
        QVERIFY(ca.startsWith("vy2:") && cb2.startsWith("vy2:"));
    }

    // A wrong password is reported, shows nothing, and leaves nothing to commit.
    void wrongPassword() {
        writeJpeg("2021/w.5.5.png", 5, 5);
        const unsigned int id = addItem("a text long enough to span two blocks", "2021/w.5.5.png");
        const QString cipherText = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); })
                                       .toMap()
                                       .value("cont")
                                       .toString();
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, cipherText, cb); }),
                 QVariant(0));

        window.stats.clear();
        const QString lockedImg = stored(id)->img;
        const QByteArray image = ut::file::toByteArray(cfg.img_dir + '/' + lockedImg);

        window.stats.clear();
        QVERIFY(!run([&](unsigned cb) { facade->decrypt(id, "wrong", cb); }).isValid());
        QCOMPARE(window.stats.size(), 1);
        QCOMPARE(window.stats[0].first, 1u);
        QCOMPARE(window.stats[0].second, QStringLiteral("Wrong password, or the item is damaged."));
        QVERIFY(!QFile::exists(tmpCopy(lockedImg)));
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, "garbage", cb); }),
                 QVariant(2));
        QCOMPARE(stored(id)->jm, 1u);
        QCOMPARE(stored(id)->cont, cipherText);
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + '/' + lockedImg), image);

        // An image-only item: the image alone tells a wrong password.
        const unsigned int img = addItem(QString(), lockedImg);
        runOnDb([&] { pkDao.updatePK(img, QString(), 1, 1); });
        QVERIFY(!run([&](unsigned cb) { facade->decrypt(img, "wrong", cb); }).isValid());
        QVERIFY(!QFile::exists(tmpCopy(lockedImg)));
    }

    // The commit installs only what the last step on that item produced.
    void commitRefusals() {
        writeJpeg("2021/r.5.5.png", 5, 5);
        const unsigned int id = addItem("text", "2021/r.5.5.png");
        const QByteArray image = ut::file::toByteArray(cfg.img_dir + "/2021/r.5.5.png");
        // Nothing to commit yet; a copy lying about is not installed.
        QDir().mkpath(cfg.tmp_dir + "/2021");
        ut::file::writeData(tmpCopy("2021/r.5.5.png"), "stale", ut::PERM_DATA);
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, "text", cb); }),
                 QVariant(2));
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + "/2021/r.5.5.png"), image);
        QCOMPARE(stored(id)->jm, 0u);
        // No such item.
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(9999, "x", cb); }),
                 QVariant(1));

        // A step whose copy was replaced afterwards.
        const QString c = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); })
                              .toMap()
                              .value("cont")
                              .toString();
        ut::file::writeData(tmpCopy("2021/r.5.5.png"), "replaced", ut::PERM_DATA);
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, c, cb); }), QVariant(2));
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + "/2021/r.5.5.png"), image);
        QCOMPARE(stored(id)->jm, 0u);

        // A text that is not the one the step delivered.
        const QString c2 = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); })
                               .toMap()
                               .value("cont")
                               .toString();
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, c2 + "x", cb); }),
                 QVariant(2));
        QCOMPARE(stored(id)->cont, QStringLiteral("text"));

        // Encrypting an encrypted item delivers it unchanged and leaves nothing to commit (the
        // commit would otherwise mark the ciphertext as plain text).
        const QString c3 = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); })
                               .toMap()
                               .value("cont")
                               .toString();
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, c3, cb); }),
                 QVariant(0));
        QVERIFY(!QFile::exists(tmpCopy("2021/r.5.5.png")));
        QCOMPARE(run([&](unsigned cb) { facade->encrypt(id, PWD, cb); }).toMap().value("cont"),
                 QVariant(c3));
        QVERIFY(!QFile::exists(tmpCopy(stored(id)->img)));
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, c3, cb); }),
                 QVariant(2));
        QCOMPARE(stored(id)->jm, 1u);
        // Decrypting a plain item delivers it unchanged.
        const unsigned int plain = addItem("plain", QString());
        QCOMPARE(run([&](unsigned cb) { facade->decrypt(plain, PWD, cb); }).toMap().value("cont"),
                 QVariant("plain"));
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(plain, "plain", cb); }),
                 QVariant(2));
    }

    // An image that cannot be read fails the first step instead of making an empty copy.
    void unreadableImage_data() {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not an image") << QByteArray("definitely not an image");
    }
    void unreadableImage() {
        QFETCH(QByteArray, file);
        const QString path = cfg.img_dir + "/2021/bad.3.3.png";
        QFile::remove(path);
        if (!file.isEmpty()) {
            QDir().mkpath(cfg.img_dir + "/2021");
            ut::file::writeData(path, file, ut::PERM_DATA);
        }
        const unsigned int id = addItem("text", "2021/bad.3.3.png");
        QVERIFY(!run([&](unsigned cb) { facade->encrypt(id, PWD, cb); }).isValid());
        QCOMPARE(window.stats.size(), 1);
        QVERIFY(!QFile::exists(tmpCopy("2021/bad.3.3.png")));
        QCOMPARE(run([&](unsigned cb) {
                     facade->ensureEncryptOrDecrypt(id, ut::cipher::encryptTextAES(PWD, "text"),
                                                    cb);
                 }),
                 QVariant(2));
        QCOMPARE(stored(id)->jm, 0u);
        QCOMPARE(ut::file::toByteArray(path), file);
    }

    // Nothing to encrypt: an empty text is delivered, and its commit changes nothing.
    void emptyItem() {
        const unsigned int id = addItem(QString(), QString());
        const QVariantMap enc = run([&](unsigned cb) { facade->encrypt(id, PWD, cb); }).toMap();
        QCOMPARE(enc.value("cont").toString(), QString());
        QCOMPARE(run([&](unsigned cb) { facade->ensureEncryptOrDecrypt(id, QString(), cb); }),
                 QVariant(0));
        QCOMPARE(stored(id)->jm, 0u);
    }

    // An id that names no item reports it and delivers nothing.
    void noSuchItem() {
        QVERIFY(!run([&](unsigned cb) { facade->encrypt(4242, PWD, cb); }).isValid());
        QVERIFY(!run([&](unsigned cb) { facade->decrypt(4242, PWD, cb); }).isValid());
        QCOMPARE(window.stats.size(), 2);
    }

    void cleanupTestCase() {
        runOnDb([] { db.close(); });
        DB_Async.close();
        Com_Async.close();
        DB_Async.wait(5000);
        Com_Async.wait(5000);
    }
};

QTEST_GUILESS_MAIN(TstEncrypt)
#include "tst_encrypt.moc"
