#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Every path and tunable value of the program. Built from defaults, overlaid once at start-up
// from "vesperly.cfg" in the home directory; three keys can be changed while the program runs.
struct Cfg final {
    Cfg();

    QString data_dir;
    QString exchange_data_dir;
    QString init_img_dir = QStringLiteral("2020");
    QString app_name = QStringLiteral("vesperly");
    QString user = QStringLiteral("vesperly");
    QString base_dir;
    QString db_name = QStringLiteral("vesperly.data");
    QString db_file;
    QString img_dir;
    QString file_dir;
    QString tmp_dir;
    QString log_level = QStringLiteral("error");
    QString log_file;
    QString tmp_pk_prefix = QStringLiteral("pk_");
    QString tmp_note_prefix = QStringLiteral("note_");
    QString editor = QStringLiteral("TextEdit");
    QString cfg_file;
    QString hot_key_pk = QStringLiteral("Ctrl+Alt+X");
    QString hot_key_change_wallpaper = QStringLiteral("Ctrl+Alt+`");
    unsigned int wallpaper_duration = 30;
    QString lang;
    // The folder a file-sync tool keeps in step between computers (features/sync); empty: off.
    QString sync_dir;
    // Closing the window leaves the program running in the tray (where there is one).
    bool tray = true;
    // Exchange files of encrypted items carry the old cipher, for readers that know only it.
    bool vy_legacy_cipher = false;
    // A pick leaves the clipboard as it was, instead of emptying it (or leaving the image link).
    bool keep_clipboard = false;
    QString act_file_name = QStringLiteral("act");
    QString ui_quote_bg_color = QStringLiteral("#F9FAFF");
    QString ui_quote_text_color = QStringLiteral("#393939");
    QString ui_highlight_color = QStringLiteral("#000000");
    QString kindle_separator = QStringLiteral("==========");
    QString kindle_note_mark = QStringLiteral("笔记");
    // A Kindle import merges resized highlights: a highlight the reader later extended or
    // shortened shows once, in its last form ("kindle_merge", 1 or 0).
    bool kindle_merge = true;
    unsigned int simple_lines_before = 3;
    unsigned int simple_max_lines = 10;
    // What reading the file found wrong, for the log once it is open (it opens after the
    // configuration is read).
    QStringList problems;

    // Recomputes the derived paths from data_dir, app_name and user.
    void computePaths();
    [[nodiscard]] QVariantMap toVMap() const;
    [[nodiscard]] QString toString() const;
};

extern Cfg cfg;

// One entry of the configuration file, or nothing for comments, blanks and lines without a key.
struct CfgEntry {
    bool valid = false;
    QString key;
    QString value;
};
[[nodiscard]] CfgEntry parseCfgLine(const QString& line);

// The data folder a configured value stands for: a leading "~" is the home folder, a relative
// path is taken from the home folder, an absolute one stays as it is.
[[nodiscard]] QString absoluteDataDir(const QString& dir);

// Whether name can name the per-user folder: one plain folder name (no "/", not "." or "..").
[[nodiscard]] bool isPlainName(const QString& name);

// Resets the record to its defaults (for the current home directory), overlays the configuration
// file and recomputes the paths.
void initCfg();

// Rewrites the configuration file with k=v and applies the keys that take effect at once
// ("wallpaper_duration", "hot_key_pk", "editor", "tray", "keep_clipboard", "kindle_merge",
// "sync_dir"); "data_dir" and "sync_dir" are written as absolute paths. Returns false, leaving the
// file and the record unchanged, when the value holds a line break, or when the file cannot be
// written (error, when given, then says why).
bool writeCfg(const QString& k, const QString& v, QString* error = nullptr);

// The language of the interface: "lang" of the configuration, else the system locale's name
// (such as "zh_CN").
[[nodiscard]] QString uiLanguage();
