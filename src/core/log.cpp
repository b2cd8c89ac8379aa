/*
 * Formats messages into lines and writes them to Qt's debug output and, when it is open, to a
 * file. The level methods compare their value with the threshold named by cfg.log_level, read anew
 * at each call, and pass what gets through to log(). init() fills the table of levels and opens
 * the file, so it has to come first.
 */
#include "core/log.h"

#include "core/cfg.h"

#include <QDateTime>
#include <QMessageLogger>
#include <QMutexLocker>
#include <QThread>

Log logger;

void Log::init(const QString& path) {
    QMutexLocker lock(&mutex);
    levels.insert(LOG_LEVEL_TRACE, LOG_LEVEL_TRACE_VAL);
    levels.insert(LOG_LEVEL_DEBUG, LOG_LEVEL_DEBUG_VAL);
    levels.insert(LOG_LEVEL_INFO, LOG_LEVEL_INFO_VAL);
    levels.insert(LOG_LEVEL_WARN, LOG_LEVEL_WARN_VAL);
    levels.insert(LOG_LEVEL_ERROR, LOG_LEVEL_ERROR_VAL);
    // A repeated call switches to the new path; if opening fails, log() skips the file.
    if (file.isOpen())
        file.close();
    file.setFileName(path);
    file.open(QIODevice::WriteOnly | QIODevice::Append);
}

unsigned int Log::threshold() const {
    // A name missing from the table gives 999, which shuts out any level with a lower value.
    return levels.value(cfg.log_level, 999);
}

void Log::trace(const QString& msg) {
    if (threshold() == LOG_LEVEL_TRACE_VAL)
        log(LOG_LEVEL_TRACE, msg);
}

void Log::debug(const QString& msg) {
    if (threshold() <= LOG_LEVEL_DEBUG_VAL)
        log(LOG_LEVEL_DEBUG, msg);
}

void Log::info(const QString& msg) {
    if (threshold() <= LOG_LEVEL_INFO_VAL)
        log(LOG_LEVEL_INFO, msg);
}

void Log::warn(const QString& msg) {
    if (threshold() <= LOG_LEVEL_WARN_VAL)
        log(LOG_LEVEL_WARN, msg);
}

void Log::error(const QString& msg) {
    if (threshold() <= LOG_LEVEL_ERROR_VAL)
        log(LOG_LEVEL_ERROR, msg);
}

bool Log::isOn(unsigned int level) const {
    // Trace needs an exact match, as in trace(); the other levels pass at or above the threshold.
    return level == LOG_LEVEL_TRACE_VAL ? threshold() == LOG_LEVEL_TRACE_VAL : threshold() <= level;
}

bool Log::isDebug() const {
    return threshold() < LOG_LEVEL_INFO_VAL;
}

void Log::log(const QString& level, const QString& msg) {
    const QString time =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const auto tid = reinterpret_cast<quintptr>(QThread::currentThreadId());
    // Built by concatenation, not QString::arg, so a message holding "%1" stays as it is.
    const QString line = QLatin1Char('[') + level.rightJustified(5, QLatin1Char(' ')).toUpper() +
                         QStringLiteral("] ") + time + QStringLiteral(" [") +
                         QString::number(tid, 16).rightJustified(4, QLatin1Char(' ')) +
                         QStringLiteral("] ") + msg;
    const QByteArray bytes = line.toUtf8();
    // Taken after formatting, so threads wait only for the output, and their lines do not mix.
    QMutexLocker lock(&mutex);
    // Passed through "%s" so that a percent sign in the message is not read as a format.
    QMessageLogger().debug("%s", bytes.constData());
    if (file.isOpen()) {
        file.write(bytes + "\r\n");
        file.flush();
    }
}

bool L::isDebug() const {
    return logger.isDebug();
}
void L::trace(const QString& msg) {
    logger.trace(msg);
}
void L::debug(const QString& msg) {
    logger.debug(msg);
}
void L::info(const QString& msg) {
    logger.info(msg);
}
void L::warn(const QString& msg) {
    logger.warn(msg);
}
void L::error(const QString& msg) {
    logger.error(msg);
}
