#include "store/sqlite_manager.h"

#include "core/cfg.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/searchindex.h"
#include "store/syncschema.h"
#include "util/ut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

SQLiteManager db;

namespace {

QString connectionName() {
    return QLatin1String(QSqlDatabase::defaultConnection);
}

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The kept statements of the open connection (see SQLiteManager::prepared and rows).
struct KeptStatements {
    QHash<QString, QSqlQuery> ready;
    // The last statement that failed to prepare; not kept, so the next call reports it again.
    std::optional<QSqlQuery> failed;
    // The connection's own SQLite handle, asked for once.
    sqlite3* handle = nullptr;
    std::unordered_map<QString, std::unique_ptr<sqlite3_stmt, Finalize>> rows;

    void clear() {
        ready.clear();
        failed.reset();
        rows.clear();
        handle = nullptr;
    }
};

KeptStatements& keptStatements() {
    static KeptStatements kept;
    return kept;
}

// The SQLite handle of the open connection, null when there is none.
sqlite3* connectionHandle() {
    if (!QSqlDatabase::contains(connectionName()))
        return nullptr;
    const QSqlDatabase d = QSqlDatabase::database(connectionName(), false);
    const QVariant h = d.isOpen() ? d.driver()->handle() : QVariant();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(h.constData());
    return nullptr;
}

// The handle of the open connection, asked for once while it stays open; null when there is none.
sqlite3* keptHandle() {
    KeptStatements& kept = keptStatements();
    if (!kept.handle)
        kept.handle = connectionHandle();
    return kept.handle;
}

// Why the database file is shorter than its header says it is, empty when it is not. The page
// size is at offset 16 (two bytes, 1 meaning 65536) and the page count at offset 28 (four bytes,
// big-endian); the count is only kept when the change counter at 24 equals the one at 92.
QString truncation(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray h = f.read(100);
    if (h.size() < 100)
        return QString();
    const auto u32 = [&h](int at) {
        return (quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16) |
               (quint32(quint8(h[at + 2])) << 8) | quint32(quint8(h[at + 3]));
    };
    const quint32 raw = (quint32(quint8(h[16])) << 8) | quint32(quint8(h[17]));
    const quint64 pageSize = raw == 1 ? 65536 : raw;
    const quint64 pages = u32(28);
    if (pageSize < 512 || pages == 0 || u32(24) != u32(92))
        return QString();
    const quint64 size = quint64(f.size());
    if (size >= pages * pageSize)
        return QString();
    return QStringLiteral("the file is cut short (%1 of %2 bytes): database disk image is "
                          "malformed")
        .arg(size)
        .arg(pages * pageSize);
}

// The open transaction: how deep the nesting is, and whether it can only be rolled back.
struct Nesting {
    int depth = 0;
    bool doomed = false;
};
Nesting nesting;

// Drops the connection, so that later calls fail at once and never touch the file again.
void dropConnection() {
    // Kept statements belong to the connection and must go before it.
    keptStatements().clear();
    nesting = Nesting();
    {
        QSqlDatabase d = QSqlDatabase::database(connectionName(), false);
        d.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
}

// The language of a new home's first folders and texts: Simplified Chinese ("zh_CN") when the
// interface shows it, else English ("").
QString firstRunLanguage() {
    const QString lang = uiLanguage();
    return lang == QLatin1String("zh") || lang.startsWith(QLatin1String("zh_CN"))
               ? QStringLiteral("zh_CN")
               : QString();
}

struct FirstFolders {
    QString def, resources;
};
FirstFolders firstFolders() {
    if (!firstRunLanguage().isEmpty())
        return {QStringLiteral("默认"), QStringLiteral("资源")};
    return {QStringLiteral("Default"), FOLDER_RESOURCES};
}

// The first-run texts in that language: a folder of the resources named after it holds them.
QString localTextDir(const QString& dir) {
    const QString lang = firstRunLanguage();
    return lang.isEmpty() ? dir : dir + QLatin1Char('/') + lang;
}

// The collection for seeded images: "resources", made when the user has none of that name.
unsigned int resourcesCollection() {
    const QString name = firstFolders().resources;
    if (const unsigned int id = colDao.getIDByName(name))
        return id;
    Collect c;
    // The counters are seeded after init, so the ids are taken from the table itself.
    c.id = colDao.getMaxId() + 1;
    c.name = name;
    c.i = colDao.count() == 0 ? 0 : colDao.getMaxI() + 1;
    colDao.add(&c);
    return colDao.getCollect(c.id) ? c.id : 0;
}

// Seeds the empty items table: each ".txt" an item of the default collection, each ".png" an
// image item of the resources collection (0: find or make it when the first image comes),
// numbered from 1 in name order.
void seedItems(const QString& dir, unsigned int resourcesCid) {
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    LOG_DEBUG(QStringLiteral("init data path %1 files %2").arg(dir).arg(entries.size()));
    // Texts go to collection 1 ("Default"); should the user have removed it, to the default one.
    const unsigned int textCid = colDao.getCollect(1) ? 1 : colDao.getFirstID();
    const QDir texts(localTextDir(dir));
    unsigned int n = 0;
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        PK pk;
        if (name.endsWith(QLatin1String(".txt"))) {
            QFile f(texts.exists(name) ? texts.filePath(name) : fi.filePath());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            pk.cid = textCid;
            pk.cont = QString::fromUtf8(f.readAll());
        } else if (name.endsWith(QLatin1String(".png"))) {
            const QString folder = cfg.img_dir + QLatin1Char('/') + cfg.init_img_dir;
            QDir().mkpath(folder);
            const QString target = folder + QLatin1Char('/') + name;
            // A copy keeps the installed file's permissions; the data folder's are the user's.
            QFile::copy(fi.filePath(), target);
            QFile::setPermissions(target, ut::PERM_DATA);
            LOG_DEBUG(QStringLiteral("copy img %1 -> %2").arg(fi.filePath(), target));
            if (resourcesCid == 0)
                resourcesCid = resourcesCollection();
            pk.cid = resourcesCid;
            pk.img = cfg.init_img_dir + QLatin1Char('/') + name;
        } else {
            continue;
        }
        pk.id = ++n;
        pkDao.add(&pk);
        if (!pk.img.isEmpty())
            LOG_DEBUG(QStringLiteral("add ref pk %1").arg(pk.toString()));
    }
    // The first text can show the images only now that their items exist.
    if (const std::unique_ptr<PK> first = pkDao.getPK(1))
        pkDao.updatePK(1, first->cont, first->jm, ut::time::getTime());
}

} // namespace

bool SQLiteManager::openDB() {
    logger.debug(QStringLiteral("open db"));
    if (QSqlDatabase::contains(connectionName()))
        dropConnection();
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    d.setDatabaseName(cfg.db_file);
    // A write that meets another program's lock waits for it as long as this, then fails.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
    bool ok = d.open();
    QString reason = ok ? QString() : d.lastError().text();
    openBusy_ = false;
    if (ok) {
        // SQLite opens any file; reading the schema tells whether it is a database at all. A
        // file that is not one is left untouched.
        QSqlQuery probe(d);
        ok = probe.exec(QStringLiteral("select count(*) from sqlite_master"));
        if (!ok) {
            reason = probe.lastError().text();
            const int code = probe.lastError().nativeErrorCode().toInt();
            openBusy_ = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
        }
    }
    if (ok) {
        // A file cut short (a full disk, a copy that broke off) still shows its schema; the
        // header tells how many pages it should have.
        reason = truncation(cfg.db_file);
        ok = reason.isEmpty();
    }
    openError_ = ok ? QString() : reason;
    if (!ok) {
        logger.error(QStringLiteral("open db %1 error %2").arg(cfg.db_file, reason));
        d = QSqlDatabase();
        dropConnection();
    }
    return ok;
}

namespace {

// Steps of SQLite's machine between two calls of the progress handler: while a search may be
// cancelled, a scan of a million items stops within a millisecond; while a read has a budget, it
// is kept to within these steps.
constexpr int CANCEL_PERIOD = 4000;
constexpr int BUDGET_PERIOD = 128;

} // namespace

int SQLiteManager::onProgress(void* self) {
    auto* m = static_cast<SQLiteManager*>(self);
    if (m->budget_ >= 0) {
        m->budget_ -= m->period_;
        if (m->budget_ < 0)
            m->overBudget_ = true;
    }
    if (!m->cancelled_ && m->stop_ && (*m->stop_)())
        m->cancelled_ = true;
    return m->cancelled_ || m->overBudget_ ? 1 : 0;
}

void SQLiteManager::watchProgress(sqlite3* h) {
    period_ = budget_ >= 0 ? std::clamp(budget_, 1, BUDGET_PERIOD) : CANCEL_PERIOD;
    if (budget_ >= 0 || stop_)
        sqlite3_progress_handler(h, period_, &SQLiteManager::onProgress, this);
    else
        sqlite3_progress_handler(h, 0, nullptr, nullptr);
}

void SQLiteManager::cancellable(const std::function<bool()>& stop,
                                const std::function<void()>& read) {
    sqlite3* h = keptHandle();
    if (!h || stop_) {
        read();
        return;
    }
    stop_ = &stop;
    cancelled_ = false;
    watchProgress(h);
    read();
    stop_ = nullptr;
    cancelled_ = false;
    watchProgress(h);
}

bool SQLiteManager::withinSteps(int steps, const std::function<void()>& read) {
    sqlite3* h = keptHandle();
    if (!h || budget_ >= 0) {
        read();
        return true;
    }
    budget_ = std::max(0, steps);
    overBudget_ = false;
    watchProgress(h);
    read();
    const bool within = !overBudget_;
    budget_ = -1;
    overBudget_ = false;
    watchProgress(h);
    return within;
}

void SQLiteManager::setBusyTimeout(int ms) {
    busyTimeoutMs_ = ms;
    if (sqlite3* h = connectionHandle())
        sqlite3_busy_timeout(h, ms);
}

void SQLiteManager::failed(const QString& why) {
    lastError_ = why;
    fail();
}

bool SQLiteManager::isOpen() const {
    return QSqlDatabase::contains(connectionName()) &&
           QSqlDatabase::database(connectionName(), false).isOpen();
}

void SQLiteManager::init(const QString& resDir) {
    createSchema();
    seed(resDir);
}

void SQLiteManager::createSchema() {
    logger.debug(QStringLiteral("init db"));
    // One transaction for the whole schema: a new home's file is written and synced once, not
    // once for every table and index.
    QSqlDatabase d = QSqlDatabase::database(connectionName(), false);
    const bool inOne = d.transaction();
    QSqlQuery q;
    for (const QString& sql :
         {sql_work_table, sql_note_table, sql_note_script, sql_env_table, sql_col_table,
          sql_pk_table, sql_tag_table, sql_pk_cid_index, sql_pk_tags_index, sql_note_wid_index}) {
        // The unique index has no "if not exists" and fails on every start but the first.
        if (!q.exec(sql) && sql != sql_note_script)
            logger.error(QStringLiteral("init db error %1").arg(q.lastError().text()));
    }
    if (q.exec(QStringLiteral("select 1 from pragma_table_info('note') where name='page'")) &&
        !q.next() && !q.exec(sql_note_page_column))
        logger.error(QStringLiteral("init db error %1").arg(q.lastError().text()));
    q.finish();
    searchindex::createSchema(q);
    syncschema::createSchema(q);
    if (inOne && !d.commit())
        logger.error(QStringLiteral("init db error %1").arg(d.lastError().text()));
}

bool SQLiteManager::seed(const QString& resDir) {
    bool seeded = false;
    unsigned int resourcesCid = 0;
    // Only a database that can be read and is empty gets first-run data: one that cannot be read
    // (locked, damaged) is never written to on a guess.
    const Stored<unsigned int> cols =
        firstValue(QStringLiteral("select count(*) from col"), "seed error %1");
    const Stored<unsigned int> items =
        firstValue(QStringLiteral("select count(*) from pk"), "seed error %1");
    if (cols.failed() || items.failed())
        return false;
    if (cols.value == 0) {
        Collect def;
        def.id = 1;
        const FirstFolders names = firstFolders();
        def.name = names.def;
        def.i = 0;
        colDao.add(&def);
        Collect res;
        res.id = 2;
        res.name = names.resources;
        res.i = 1;
        colDao.add(&res);
        resourcesCid = 2;
        seeded = true;
        // Every new home has these two: the same identity everywhere, so that homes joined by a
        // sync folder share one "Default" folder, not one each.
        execute(QStringLiteral("seed"),
                QStringLiteral("update col set uid=case id when 1 then 'col-default' else "
                               "'col-resources' end where id in (1, 2) and uid=''"));
    }
    if (items.value == 0) {
        seedItems(resDir, resourcesCid);
        seeded = seeded || pkDao.getMaxId() > 0;
        execute(QStringLiteral("seed"),
                QStringLiteral("update pk set uid='seed-'||id where uid=''"));
    }
    return seeded;
}
bool SQLiteManager::execute(const QString& name, const QString& sql,
                            const std::function<void(QSqlQuery&)>& binder) {
    bool ready = false;
    QSqlQuery& q = prepared(sql, &ready);
    const auto failed = [&] {
        const QString why = q.lastError().text();
        logger.error(QStringLiteral("%1 error %2").arg(name, why));
        q.finish();
        this->failed(why.isEmpty() ? QStringLiteral("unknown error") : why);
        return false;
    };
    if (!ready)
        return failed();
    if (binder)
        binder(q);
    if (!q.exec())
        return failed();
    q.finish();
    return true;
}

QSqlQuery& SQLiteManager::prepared(const QString& sql, bool* ok) {
    KeptStatements& kept = keptStatements();
    auto it = kept.ready.find(sql);
    if (it == kept.ready.end()) {
        QSqlQuery q;
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            kept.failed = q;
            if (ok)
                *ok = false;
            return *kept.failed;
        }
        // Tag searches make a statement per set of tags: the kept ones stay few.
        if (kept.ready.size() >= 128)
            kept.ready.clear();
        it = kept.ready.insert(sql, q);
    }
    if (ok)
        *ok = true;
    return *it;
}

Rows SQLiteManager::rows(const QString& sql) {
    KeptStatements& kept = keptStatements();
    auto it = kept.rows.find(sql);
    if (it == kept.rows.end()) {
        if (!keptHandle())
            return Rows(nullptr, QStringLiteral("the database is not open"));
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(kept.handle, utf8.constData(), int(utf8.size()),
                               SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            return Rows(nullptr, QString::fromUtf8(sqlite3_errmsg(kept.handle)));
        }
        // Tag searches make a statement per set of tags: the kept ones stay few.
        if (kept.rows.size() >= 128)
            kept.rows.clear();
        it = kept.rows.emplace(sql, std::unique_ptr<sqlite3_stmt, Finalize>(s)).first;
    }
    return Rows(it->second.get(), QString());
}

Rows::Rows(sqlite3_stmt* statement, QString error)
    : statement_(statement), error_(std::move(error)) {}

Rows::Rows(Rows&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), error_(std::move(other.error_)) {}

Rows::~Rows() {
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

void Rows::failed(int code) {
    if (!error_.isEmpty())
        return;
    sqlite3* h = statement_ ? sqlite3_db_handle(statement_) : nullptr;
    error_ = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(code));
}

void Rows::bind(const char* name, qint64 value) {
    if (!statement_)
        return;
    const int rc =
        sqlite3_bind_int64(statement_, sqlite3_bind_parameter_index(statement_, name), value);
    if (rc != SQLITE_OK)
        failed(rc);
}

void Rows::bind(const char* name, const QString& value) {
    if (!statement_)
        return;
    const QByteArray utf8 = value.toUtf8();
    const int rc = sqlite3_bind_text(statement_, sqlite3_bind_parameter_index(statement_, name),
                                     utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        failed(rc);
}

bool Rows::next() {
    if (!statement_ || !ok())
        return false;
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        failed(rc);
    return false;
}

qint64 Rows::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

QString Rows::text(int column) const {
    // The pointer first, then the size, as SQLite asks.
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(utf8, sqlite3_column_bytes(statement_, column));
}

bool SQLiteManager::transaction() {
    if (nesting.depth > 0) {
        ++nesting.depth;
        return true;
    }
    if (!QSqlDatabase::database().transaction()) {
        lastError_ = QSqlDatabase::database().lastError().text();
        return false;
    }
    nesting = Nesting{1, false};
    return true;
}

bool SQLiteManager::commit() {
    // An inner commit only closes its level; the outermost one decides.
    if (nesting.depth > 1) {
        --nesting.depth;
        return true;
    }
    if (nesting.depth == 0)
        return QSqlDatabase::database().commit();
    const bool doomed = nesting.doomed;
    nesting = Nesting();
    if (doomed) {
        logger.error(QStringLiteral("transaction rolled back: a step of it failed"));
        QSqlDatabase::database().rollback();
        return false;
    }
    if (QSqlDatabase::database().commit())
        return true;
    // A commit that the lock of another program refuses leaves the transaction open: it is
    // undone here, so that nothing of it lingers for the next statement to commit.
    lastError_ = QSqlDatabase::database().lastError().text();
    logger.error(QStringLiteral("commit error %1").arg(lastError_));
    QSqlDatabase::database().rollback();
    return false;
}

bool SQLiteManager::rollback() {
    if (nesting.depth > 1) {
        --nesting.depth;
        nesting.doomed = true;
        return true;
    }
    nesting = Nesting();
    return QSqlDatabase::database().rollback();
}

void SQLiteManager::fail() {
    if (nesting.depth > 0)
        nesting.doomed = true;
}

bool SQLiteManager::inTransaction() const {
    return nesting.depth > 0;
}

void SQLiteManager::close() {
    // Removed, not only closed: a query made after this must not open the file again.
    if (QSqlDatabase::contains(connectionName()))
        dropConnection();
}
