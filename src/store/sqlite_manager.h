#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// A statement of the store's busiest reads and writes (the paged lists, single items and notes,
// the batch note insert), run through SQLite's own interface on the connection's handle.
// Qt's driver asks SQLite for every text as UTF-16, which SQLite converts character by character
// into a buffer of its own before Qt copies it again, and that costs more than the query itself;
// here the stored UTF-8 is read in place and decoded once. Values are bound to the statement's
// named placeholders (":cid") as with QSqlQuery, never pasted into it. Made by
// SQLiteManager::rows, on the database worker only, one at a time; it gives the statement back,
// reset, when it goes.
class Rows final {
public:
    Rows(Rows&& other) noexcept;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    Rows& operator=(Rows&&) = delete;
    ~Rows();

    // Binds the value of a named placeholder.
    void bind(const char* name, qint64 value);
    void bind(const char* name, const QString& value);
    // Steps to the next row: false at the end, or on an error (then ok() is false).
    [[nodiscard]] bool next();
    // Columns of the current row by position, counted from 0.
    [[nodiscard]] qint64 integer(int column) const;
    [[nodiscard]] QString text(int column) const;
    // Whether the statement prepared and every bind and step so far succeeded.
    [[nodiscard]] bool ok() const { return error_.isEmpty(); }
    // SQLite's message for the first failure.
    [[nodiscard]] const QString& error() const { return error_; }

private:
    friend class SQLiteManager;
    Rows(sqlite3_stmt* statement, QString error);
    void failed(int code);

    sqlite3_stmt* statement_;
    QString error_;
};

// The one database connection (Qt's "QSQLITE" driver, default connection). Used only on the
// database worker.
class SQLiteManager final {
public:
    // How long a statement waits for another program's lock on the file before it fails.
    static constexpr int BUSY_TIMEOUT_MS = 10000;

    // Opens cfg.db_file and makes sure it is a readable database; a file that is not is left as
    // it is, and openError() says why.
    [[nodiscard]] bool openDB();
    // Why the last openDB() failed (SQLite's reason), empty after one that succeeded.
    [[nodiscard]] const QString& openError() const { return openError_; }
    // Whether the last openDB() failed because another program held a lock on the file.
    [[nodiscard]] bool openBusy() const { return openBusy_; }
    // The lock wait of this connection and of the next ones (tests shorten it).
    void setBusyTimeout(int ms);
    [[nodiscard]] int busyTimeout() const { return busyTimeoutMs_; }
    // SQLite's reason for the last statement of execute() that failed, or the one a store gave
    // to failed(); cleared by nothing, so read it right after the failure.
    [[nodiscard]] const QString& lastError() const { return lastError_; }
    // A store's own statement failed: remember why, and doom the open transaction as fail() does.
    void failed(const QString& why);
    // Schema and first-run data: createSchema(), then seed(resDir).
    void init(const QString& resDir);
    // The tables and indexes, where missing.
    void createSchema();
    // First-run data: an empty collections table gets "Default" and the resources collection,
    // an empty items table is seeded from the first-run resources in resDir ("res_init"). True
    // when it added anything.
    bool seed(const QString& resDir);
    // Prepares sql, lets binder bind the named values, executes; a failure is logged as
    // "<name> error <driver text>". Returns whether the statement succeeded.
    bool execute(const QString& name, const QString& sql,
                 const std::function<void(QSqlQuery&)>& binder = {});
    // A statement prepared once per connection and kept: the paged lists run the same few
    // statements again and again. Bind and exec it, read it, then finish() it; it must not be
    // used again before that. Dropped with the connection. `ok` tells whether it prepared; a
    // statement that did not is not kept and fails when executed.
    [[nodiscard]] QSqlQuery& prepared(const QString& sql, bool* ok = nullptr);
    // The kept statement of sql for reading rows straight from SQLite (see Rows); prepared once
    // per connection and dropped with it. One that does not prepare is not kept: its Rows is not
    // ok() and says why.
    [[nodiscard]] Rows rows(const QString& sql);
    // Transactions nest: only the outermost one begins and ends the database's transaction, so
    // that work made of smaller stored steps (an import) is kept or dropped as a whole; an inner
    // commit only closes its level. A statement of execute() that fails inside, fail(), or an
    // inner rollback dooms it: the outermost commit then rolls everything back, returning false.
    bool transaction();
    bool commit();
    bool rollback();
    void fail();
    [[nodiscard]] bool inTransaction() const;
    void close();
    [[nodiscard]] bool isOpen() const;
    // Runs read, which only reads, asking stop() now and then while its statements run: once it
    // holds, the statement running ends with a failure and cancelled() is true until read returns
    // (its stores then keep the failure out of the log). For a search the window no longer wants.
    void cancellable(const std::function<bool()>& stop, const std::function<void()>& read);
    [[nodiscard]] bool cancelled() const { return cancelled_; }
    // Runs read, which only reads, for at most about `steps` steps of SQLite's machine (a bound
    // on the rows a scan reads, whatever it finds): past them, the statement running ends with a
    // failure, and withinSteps returns false. What read took before stays valid. Inside
    // cancellable(), its stop still holds; a nested call is not bounded.
    bool withinSteps(int steps, const std::function<void()>& read);

private:
    static int onProgress(void* self);
    // Installs on the connection the progress handler for the cancel and the budget in force, or
    // none.
    void watchProgress(sqlite3* h);
    bool cancelled_ = false;
    const std::function<bool()>* stop_ = nullptr;
    int budget_ = -1; // steps left, -1 without a budget
    int period_ = 0;
    bool overBudget_ = false;
    QString openError_;
    bool openBusy_ = false;
    QString lastError_;
    int busyTimeoutMs_ = BUSY_TIMEOUT_MS;
};

extern SQLiteManager db;

inline const QString FOLDER_RESOURCES = QStringLiteral("resources");

inline const QString sql_work_table = QStringLiteral(
    "create table if not exists work(id INTEGER not null primary key,name TEXT default '' not "
    "null,author TEXT default '' not null,time INTEGER default 0 not null,t INTEGER default 0 not "
    "null)");
inline const QString sql_note_table = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS `note` (id INTEGER not null primary key,wid INTEGER default 0 not "
    "null,pos0 INTEGER default 0 not null,pos1 INTEGER default 0 not null,time INTEGER default 0 "
    "not null,cont TEXT default '' not null,tags TEXT default '' not null,bj INTEGER default 0 not "
    "null,del INTEGER default 0 not null,refids TEXT default '' not null,refimgids TEXT default '' "
    "not null,page TEXT default '' not null)");
inline const QString sql_note_script =
    QStringLiteral("create unique index note_time_uindex on note (time);");
// Indexes for what is asked on every start and every book: the items of a collection (counts,
// pages), the tag counts of the items (read from the index alone, not from every item's text)
// and the notes of a book. They leave the tables as they are; an older file gains them
// when it is opened.
inline const QString sql_pk_cid_index =
    QStringLiteral("create index if not exists pk_cid_index on pk (cid)");
inline const QString sql_pk_tags_index =
    QStringLiteral("create index if not exists pk_tags_index on pk (tags)");
inline const QString sql_note_wid_index =
    QStringLiteral("create index if not exists note_wid_index on note (wid)");
// The page a Kindle header names ("22", "xi", "12-13"), next to the positions: a file made
// before notes kept it gains the column when it is opened.
inline const QString sql_note_page_column =
    QStringLiteral("alter table note add column page TEXT default '' not null");
inline const QString sql_env_table =
    QStringLiteral("create table if not exists `env` (k varchar constraint env_pk primary key,v "
                   "text default '' not null);");
inline const QString sql_col_table = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS `col` (id INTEGER not null primary key,name TEXT default '' not "
    "null,i INTEGER default 0 not null,x INTEGER default 0 not null)");
inline const QString sql_pk_table = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS `pk` (id INTEGER not null primary key,cid INTEGER default 0 not "
    "null,cont TEXT default '' not null,img TEXT default '' not null,time INTEGER default 0 not "
    "null,lst INTEGER default 0 not null,tags TEXT default '' not null,jm INTEGER default 0 not "
    "null,bj INTEGER default 0 not null,refids TEXT default '' not null,refimgids TEXT default '' "
    "not null)");
inline const QString sql_tag_table = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS `tag` (id INTEGER not null primary key,tag TEXT default '' not "
    "null)");
