// The app reads messages from any program of its user that connects to its socket, and the tool
// reads the app's answers: the line splitting and both parsers must take any bytes, keep every
// line within the limit, and give back what a message they accepted says when it is written
// again.
#include "core/channel.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define check(ok) checkAt((ok), __LINE__)

// A small limit, so that inputs of a few kilobytes reach it.
constexpr qint64 kLimit = 512;

void roundTrip(const QByteArray& line) {
    QString error;
    if (const std::optional<channel::Request> r = channel::parseRequest(line, &error)) {
        const QByteArray again = channel::encode(*r);
        check(!again.contains('\n'));
        const std::optional<channel::Request> back = channel::parseRequest(again, &error);
        check(back.has_value());
        check(back->args == r->args && back->in == r->in && back->cwd == r->cwd &&
              back->tty == r->tty);
    } else {
        check(!error.isEmpty());
    }
    error.clear();
    if (const std::optional<channel::Answer> a = channel::parseAnswer(line, &error)) {
        check(!a->status || (*a->status >= 0 && *a->status <= 255));
        const QByteArray again = channel::encode(*a);
        check(!again.contains('\n'));
        const std::optional<channel::Answer> back = channel::parseAnswer(again, &error);
        check(back.has_value());
        check(back->out == a->out && back->err == a->err && back->status == a->status &&
              back->error == a->error);
    } else {
        check(!error.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte says in how large pieces the stream arrives.
    const int piece = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));
    channel::LineReader reader(kLimit);
    QByteArray joined;
    for (int at = 0; at < stream.size(); at += piece) {
        const bool ok = reader.add(stream.mid(at, piece));
        check(ok == !reader.overflowed());
        while (const std::optional<QByteArray> line = reader.next()) {
            check(line->size() + 1 <= kLimit && !line->contains('\n'));
            joined += *line + '\n';
            roundTrip(*line);
        }
        if (reader.overflowed())
            break;
    }
    // The lines are the stream's, in order; the reader overflows exactly when a line (or the
    // unended rest) is longer than the limit.
    check(stream.startsWith(joined));
    qint64 longest = 0;
    for (int from = 0; from < stream.size();) {
        const int end = stream.indexOf('\n', from);
        const qint64 len = end < 0 ? stream.size() - from : end + 1 - from;
        longest = qMax(longest, len);
        if (end < 0 || (reader.overflowed() && len > kLimit))
            break;
        from = end + 1;
    }
    check(reader.overflowed() == (longest > kLimit));
    if (!reader.overflowed())
        check(joined.size() + reader.pending() == stream.size());
    return 0;
}
