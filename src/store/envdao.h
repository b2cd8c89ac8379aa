#pragma once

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
    [[nodiscard]] QString get(const QString& k) const;
    [[nodiscard]] QString get(const QString& k, const QString& def) const;
    [[nodiscard]] unsigned int getUInt(const QString& k) const;
    void set(const QString& k, const QString& v);
    void set(const QString& k, unsigned int n);
};

extern EnvDao envDao;
