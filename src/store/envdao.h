#pragma once

#include "store/basedao.h"

#include <QString>

inline const QString ENV_K_LAST_IMP_PATH = QStringLiteral("LAST_IMP_PATH");
inline const QString ENV_K_LAST_IMP_TIME = QStringLiteral("LAST_IMP_TIME");
// The size and modification time (seconds) of the last imported file as it was read: a change
// of either makes the change check import it again.
inline const QString ENV_K_LAST_IMP_SIZE = QStringLiteral("LAST_IMP_SIZE");
inline const QString ENV_K_LAST_IMP_MTIME = QStringLiteral("LAST_IMP_MTIME");
inline const QString ENV_K_LAST_EXCHANGE_VERSION = QStringLiteral("LAST_EXCHANGE_VERSION");
inline const QString ENV_K_LAST_SORT = QStringLiteral("LAST_SORT");
inline const QString ENV_K_LAST_VIEW_TYPE = QStringLiteral("LAST_VIEW_TYPE");
inline const QString ENV_K_LAST_WH = QStringLiteral("LAST_WH");
inline const QString ENV_K_LAST_COLLECT_LEFT_WIDTH = QStringLiteral("LAST_COLLECT_LEFT_WIDTH");
inline const QString ENV_K_LAST_BOOK_LEFT_WIDTH = QStringLiteral("LAST_BOOK_LEFT_WIDTH");
inline const QString ENV_K_LAST_EXPORT_DIR = QStringLiteral("LAST_EXPORT_DIR");
inline const QString ENV_K_WALLPAPER_CID = QStringLiteral("WALLPAPER_CID");
inline const QString ENV_K_WALLPAPER_PKID = QStringLiteral("WALLPAPER_PKID");
inline const QString ENV_K_WALLPAPER_LST = QStringLiteral("WALLPAPER_LST");

// Key/value settings in the table env.
class EnvDao final {
public:
    // The stored value, not found, or the database's failure.
    [[nodiscard]] Stored<QString> find(const QString& k) const;
    // The same as a number: not found also for a value that is none.
    [[nodiscard]] Stored<unsigned int> findUInt(const QString& k) const;
    // The value, empty when there is none or it could not be read.
    [[nodiscard]] QString get(const QString& k) const;
    [[nodiscard]] QString get(const QString& k, const QString& def) const;
    [[nodiscard]] unsigned int getUInt(const QString& k) const;
    // False when it was not stored (db.lastError() says why).
    bool set(const QString& k, const QString& v);
    bool set(const QString& k, unsigned int n);
};

extern EnvDao envDao;
