#pragma once

#include <QMutex>
#include <QString>

class QSqlQuery;

// Rows in a page of the paged lists (items, books, notes), for the stores and their readers.
constexpr unsigned int PAGE_SIZE = 50;

// The first column of the first row of a prepared query as a number, 0 when there is no row. A
// failure is logged with `failure`, whose "%1" takes the driver's error, and gives 0.
[[nodiscard]] unsigned int firstUInt(QSqlQuery& q, const char* failure);
// The same for a statement without parameters.
[[nodiscard]] unsigned int firstUInt(const QString& sql, const char* failure);

// Base of the record stores: an id counter seeded from the table's largest id.
class BaseDao {
public:
    virtual ~BaseDao() = default;
    // Seeds the counter from getMaxId(); called once after the database opened.
    virtual void init();
    [[nodiscard]] virtual unsigned int getMaxId() const { return 0; }
    // The next id; the increment and the read happen under one lock.
    [[nodiscard]] unsigned int increID();

protected:
    QMutex mutex;
    unsigned int id = 0;
};

// Every text column is NOT NULL, and Qt binds a null QString as NULL.
[[nodiscard]] inline QString notNull(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

// "%" + text + "%", the form in which search texts meet `like`.
[[nodiscard]] inline QString likeText(const QString& s) {
    return QLatin1Char('%') + s + QLatin1Char('%');
}

// Line feeds only: a carriage return and line feed pair, or a lone carriage return, becomes one
// line feed, so that text saved from any platform keeps its blank lines as they were.
[[nodiscard]] inline QString toLineFeeds(const QString& text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
