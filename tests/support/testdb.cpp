/*
 * Sets up, reopens and queries a database in a temporary home. Construction enters the home first,
 * since the image folder, log and database paths in cfg follow from it, then starts the log and
 * opens the database. The cfg, logger and db used here belong to the whole process, so a second
 * object would share them.
 */
#include "testdb.h"

#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

TestDb::TestDb(const QString& resDir, const QString& logLevel) {
    home.enter();
    cfg.log_level = logLevel;
    QDir().mkpath(cfg.img_dir);
    logger.init(cfg.log_file);
    opened = open(resDir);
}

TestDb::~TestDb() {
    db.close();
}

QString TestDb::logFile() const {
    return cfg.log_file;
}

int TestDb::logCount(const QString& text) const {
    return countInFile(cfg.log_file, text);
}

bool TestDb::open(const QString& resDir) {
    // An empty folder of our own unless the test names one: nothing is seeded.
    return openDatabase(resDir.isEmpty() ? home.path() + QStringLiteral("/no-res") : resDir);
}

bool TestDb::reopen(const QString& resDir) {
    db.close();
    opened = open(resDir);
    return opened;
}

// A failed statement and an empty result both give an invalid QVariant.
QVariant TestDb::scalar(const QString& sql) {
    QSqlQuery q;
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}
