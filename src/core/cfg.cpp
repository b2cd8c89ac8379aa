/*
 * Builds the global settings record from defaults and a key=value text file in the home folder,
 * and writes single settings back to that file. Reading and writing share one line parser, so both
 * agree on what counts as an entry. Reading resets the record, overlays the entries from top to
 * bottom and derives the paths last. Writing copies the file with one entry replaced or appended,
 * and touches the record only once the file is written. Nothing here locks the record.
 */
#include "core/cfg.h"

#include "util/ut.h"

#include <QDir>
#include <QLocale>

Cfg cfg;

// The configuration file sits directly in the home folder rather than under data_dir, because
// data_dir is itself read from it.
Cfg::Cfg()
    : data_dir(QDir::homePath()), cfg_file(QDir::homePath() + QStringLiteral("/vesperly.cfg")) {
    computePaths();
}

// Must run again after data_dir, user or another input changes, since the results are stored, not
// computed on demand. With data_dir "/home/a" and user "u", db_file becomes
// "/home/a/vesperly/u/vesperly.data". The log path leaves out the user, so it stays the same for
// every user of one data_dir. Only strings are built; no folder is created.
void Cfg::computePaths() {
    base_dir = data_dir + QStringLiteral("/vesperly/") + user;
    db_file = base_dir + QLatin1Char('/') + db_name;
    img_dir = base_dir + QStringLiteral("/imgs");
    file_dir = data_dir + QStringLiteral("/vesperly/") + user + QStringLiteral("/files");
    log_file = data_dir + QLatin1Char('/') + app_name + QStringLiteral("/log.txt");
    tmp_dir = base_dir + QStringLiteral("/tmp");
}

// The map keys are not always the keys of the file: the level is "log_level" here but "log.level"
// there. Some settings, such as tray, are left out.
QVariantMap Cfg::toVMap() const {
    QVariantMap m;
    m.insert(QStringLiteral("data_dir"), data_dir);
    m.insert(QStringLiteral("exchange_data_dir"), exchange_data_dir);
    m.insert(QStringLiteral("tmp_dir"), tmp_dir);
    m.insert(QStringLiteral("img_dir"), img_dir);
    m.insert(QStringLiteral("app_name"), app_name);
    m.insert(QStringLiteral("user"), user);
    m.insert(QStringLiteral("log_level"), log_level);
    m.insert(QStringLiteral("editor"), editor);
    m.insert(QStringLiteral("hot_key_pk"), hot_key_pk);
    m.insert(QStringLiteral("wallpaper_duration"), wallpaper_duration);
    m.insert(QStringLiteral("lang"), lang);
    m.insert(QStringLiteral("keep_clipboard"), keep_clipboard);
    m.insert(QStringLiteral("ui_highlight_color"), ui_highlight_color);
    m.insert(QStringLiteral("kindle_merge"), kindle_merge);
    m.insert(QStringLiteral("sync_dir"), sync_dir);
    return m;
}

QString Cfg::toString() const {
    return ut::str::mapToStr(toVMap());
}

CfgEntry parseCfgLine(const QString& line) {
    CfgEntry e;
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
        return e;
    const int eq = t.indexOf(QLatin1Char('='));
    // The line is already trimmed, so "=" at 0 means an empty key and -1 means no "=" at all.
    if (eq <= 0)
        return e;
    // An empty value still makes a valid entry: "editor=" is skipped when loading but is found and
    // replaced when writing.
    e.valid = true;
    e.key = t.left(eq).trimmed();
    // Everything after the first "=" is the value, so a data folder may contain "=".
    e.value = t.mid(eq + 1).trimmed();
    return e;
}

QString absoluteDataDir(const QString& dir) {
    if (dir.isEmpty() || QDir::isAbsolutePath(dir))
        return dir;
    const QString home = QDir::homePath();
    if (dir == QLatin1String("~"))
        return home;
    // Only "~" and "~/..." stand for the home folder; "~bob" falls through and names a folder
    // called "~bob" inside it.
    if (dir.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(home + dir.mid(1));
    // Taken from the home folder, not from wherever the program happens to be started.
    return QDir::cleanPath(home + QLatin1Char('/') + dir);
}

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

namespace {

// Text that is no unsigned number, such as "abc" or "-1", gives 0, not the field's default.
unsigned int toUInt(const QString& v) {
    bool ok = false;
    const unsigned int n = v.toUInt(&ok);
    return ok ? n : 0;
}

// Key of the configuration file -> field it sets.
void applyEntry(Cfg& c, const QString& k, const QString& v) {
    if (k == QLatin1String("data_dir"))
        c.data_dir = absoluteDataDir(v);
    else if (k == QLatin1String("user")) {
        // The folder is data_dir/vesperly/<user>, and its temporary folders are removed at
        // quit: a name that climbs out of it ("..") or into another folder must not be taken.
        if (isPlainName(v)) {
            c.user = v;
        } else {
            // A fresh record supplies the default name, so a bad line also overrides a good "user"
            // line above it.
            c.user = Cfg().user;
            c.problems << QStringLiteral("user \"%1\" in %2 is no plain folder name; using \"%3\"")
                              .arg(v, c.cfg_file, c.user);
        }
    } else if (k == QLatin1String("log.level"))
        c.log_level = v;
    else if (k == QLatin1String("editor"))
        c.editor = v;
    else if (k == QLatin1String("hot_key_pk"))
        c.hot_key_pk = v;
    else if (k == QLatin1String("wallpaper_duration"))
        c.wallpaper_duration = toUInt(v);
    else if (k == QLatin1String("lang"))
        c.lang = v;
    else if (k == QLatin1String("sync_dir"))
        c.sync_dir = absoluteDataDir(v);
    else if (k == QLatin1String("tray"))
        c.tray = v != QLatin1String("0");
    else if (k == QLatin1String("vy_legacy_cipher"))
        c.vy_legacy_cipher = v == QLatin1String("1");
    else if (k == QLatin1String("keep_clipboard"))
        c.keep_clipboard = v == QLatin1String("1");
    else if (k == QLatin1String("kindle_merge"))
        c.kindle_merge = v != QLatin1String("0");
    else if (k == QLatin1String("ui_quote_bg_color"))
        c.ui_quote_bg_color = v;
    else if (k == QLatin1String("ui_quote_text_color"))
        c.ui_quote_text_color = v;
    else if (k == QLatin1String("ui_highlight_color"))
        c.ui_highlight_color = v;
}

QStringList cfgFileLines(const QString& path) {
    if (!ut::file::exists(path))
        return {};
    // An unreadable file reads as nothing; readFile gives a null string then.
    return ut::file::readFile(path).split(QLatin1Char('\n'));
}

} // namespace

QString uiLanguage() {
    return cfg.lang.isEmpty() ? QLocale::system().name() : cfg.lang;
}

void initCfg() {
    cfg = Cfg();
    for (const QString& line : cfgFileLines(cfg.cfg_file)) {
        const CfgEntry e = parseCfgLine(line);
        // An empty value keeps the default. When a key occurs twice, the later line wins.
        if (e.valid && !e.value.isEmpty())
            applyEntry(cfg, e.key, e.value);
    }
    // Comes after the loop because data_dir and user may stand in any order in the file.
    cfg.computePaths();
}

bool writeCfg(const QString& k, const QString& v, QString* error) {
    // A line break inside the value would split it into a second line, which could be read as
    // another entry.
    if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
        return false;
    // The folder is stored as the absolute path it stands for, so the file says where the data is.
    const bool path = k == QLatin1String("data_dir") || k == QLatin1String("sync_dir");
    const QString value = path ? absoluteDataDir(v.trimmed()) : QString(v);
    QString out;
    bool found = false;
    for (const QString& line : cfgFileLines(cfg.cfg_file)) {
        const CfgEntry e = parseCfgLine(line);
        // Every line with this key is rewritten, so an older duplicate further down cannot win at
        // the next load.
        if (e.valid && e.key == k) {
            out += k + QLatin1Char('=') + value.trimmed() + QLatin1Char('\n');
            found = true;
        } else {
            // Comments, blank lines and unknown keys are carried over, losing only the spaces
            // around them.
            out += line.trimmed() + QLatin1Char('\n');
        }
    }
    if (!found)
        out += k + QLatin1Char('=') + value + QLatin1Char('\n');
    // A text file ends with a line feed (editors and tools such as cat expect one).
    const QString written = ut::file::writeData(
        cfg.cfg_file, (out.trimmed() + QLatin1Char('\n')).toUtf8(), ut::PERM_DATA);
    // An empty string means success; otherwise it is the error text, and the record stays as it
    // was.
    if (!written.isEmpty()) {
        if (error)
            *error = written;
        return false;
    }

    // Keys not listed here, such as data_dir, user and lang, change only the file and reach the
    // record at the next initCfg().
    if (k == QLatin1String("wallpaper_duration"))
        cfg.wallpaper_duration = toUInt(value);
    else if (k == QLatin1String("hot_key_pk"))
        cfg.hot_key_pk = value;
    else if (k == QLatin1String("editor"))
        cfg.editor = value;
    else if (k == QLatin1String("tray"))
        cfg.tray = value.trimmed() != QLatin1String("0");
    else if (k == QLatin1String("keep_clipboard"))
        cfg.keep_clipboard = value.trimmed() == QLatin1String("1");
    else if (k == QLatin1String("kindle_merge"))
        cfg.kindle_merge = value.trimmed() != QLatin1String("0");
    else if (k == QLatin1String("sync_dir"))
        cfg.sync_dir = value;
    return true;
}
