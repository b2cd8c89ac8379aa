#pragma once

#include <QMutex>
#include <QString>

#include <utility>

class QSqlQuery;

// Rows in a page of the paged lists (items, books, notes), for the stores and their readers.
constexpr unsigned int PAGE_SIZE = 50;

// What a store read gives back: the value, whether a row was found, or the database's failure.
// "Not found" (no such row, an empty table) and "failed" (the database could not be read: locked,
// damaged, gone) are different answers, and a caller that stores or shows anything on the
// strength of the value must tell them apart.
template <typename T> struct Stored {
    T value{};
    bool found = false;
    // SQLite's reason when the read failed, empty otherwise.
    QString error;
    [[nodiscard]] bool failed() const { return !error.isEmpty(); }
    [[nodiscard]] static Stored of(T v) { return Stored{std::move(v), true, QString()}; }
    [[nodiscard]] static Stored none() { return Stored{}; }
    [[nodiscard]] static Stored failure(const QString& why) { return Stored{T{}, false, why}; }
};

// The first column of the first row of a prepared query as a number; not found (value 0) when
// there is no row. A failure is logged with `failure`, whose "%1" takes the driver's error.
[[nodiscard]] Stored<unsigned int> firstValue(QSqlQuery& q, const char* failure);
// The same for a statement without parameters.
[[nodiscard]] Stored<unsigned int> firstValue(const QString& sql, const char* failure);
// firstValue's number, 0 for no row and for a failure alike: only for callers to whom both mean
// the same (a count shown as a hint).
[[nodiscard]] unsigned int firstUInt(QSqlQuery& q, const char* failure);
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
