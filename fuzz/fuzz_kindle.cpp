// Clippings files come from a device and from whatever the user drops on the window: the parser
// must take any bytes without crashing, hanging or leaking marks into titles.
#include "features/kindle.h"
#include "util/ut.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString text = QString::fromUtf8(ut::byte::removeBom(bytes));

    const QList<kindle::Clipping> clippings = kindle::readClippings(text);
    check(clippings.size() <= text.count(QStringLiteral("==========")) + 1);
    for (const kindle::Clipping& c : clippings) {
        check(!c.name.contains(QChar(0xFEFF)) && !c.author.contains(QChar(0xFEFF)));
        check(c.name == c.name.trimmed() && c.author == c.author.trimmed());
        check(c.cont == c.cont.trimmed());
    }

    // The single-line readers on every line, also lines that are no header or book line.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        (void)kindle::parseTime(line);
        (void)kindle::parsePos(line);
        const QString name = kindle::parseBookName(line);
        const QString author = kindle::parseAuthorName(line);
        check(name.size() <= line.size() && author.size() <= line.size());
    }
    return 0;
}
