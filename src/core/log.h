#pragma once

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

inline const QString LOG_LEVEL_TRACE = QStringLiteral("trace");
inline const QString LOG_LEVEL_DEBUG = QStringLiteral("debug");
inline const QString LOG_LEVEL_INFO = QStringLiteral("info");
inline const QString LOG_LEVEL_WARN = QStringLiteral("warn");
inline const QString LOG_LEVEL_ERROR = QStringLiteral("error");
constexpr unsigned int LOG_LEVEL_TRACE_VAL = 0;
constexpr unsigned int LOG_LEVEL_DEBUG_VAL = 1;
constexpr unsigned int LOG_LEVEL_INFO_VAL = 2;
constexpr unsigned int LOG_LEVEL_WARN_VAL = 3;
constexpr unsigned int LOG_LEVEL_ERROR_VAL = 4;

// The one log writer. A line goes to the debug output and, once init() opened it, to the log
// file; the threshold is the configured "log.level". Nothing is written before init().
class Log final {
public:
    void init(const QString& path);
    void trace(const QString& msg);
    void debug(const QString& msg);
    void info(const QString& msg);
    void warn(const QString& msg);
    void error(const QString& msg);
    [[nodiscard]] bool isDebug() const;
    // Whether a line of that level is written.
    [[nodiscard]] bool isOn(unsigned int level) const;
    void log(const QString& level, const QString& msg);
    void close() {}

private:
    [[nodiscard]] unsigned int threshold() const;

    QFile file;
    QHash<QString, unsigned int> levels;
    QMutex mutex;
};

// The process-wide log writer (a global named "log" would clash with the C library's log()).
extern Log logger;

// Log lines whose message is built only when their level is written: the argument is not
// evaluated otherwise, so costly texts (records, maps) need no guard of their own.
#define VY_LOG_AT(level, method, msg)                                                              \
    do {                                                                                           \
        if (logger.isOn(level))                                                                    \
            logger.method(msg);                                                                    \
    } while (false)
#define LOG_TRACE(msg) VY_LOG_AT(LOG_LEVEL_TRACE_VAL, trace, msg)
#define LOG_DEBUG(msg) VY_LOG_AT(LOG_LEVEL_DEBUG_VAL, debug, msg)

// The logger as QML sees it ("$l").
class L final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE bool isDebug() const;
    Q_INVOKABLE void trace(const QString& msg);
    Q_INVOKABLE void debug(const QString& msg);
    Q_INVOKABLE void info(const QString& msg);
    Q_INVOKABLE void warn(const QString& msg);
    Q_INVOKABLE void error(const QString& msg);
};
