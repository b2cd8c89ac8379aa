#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTextStream;

// The local channel between the command-line tool and the running app: a Unix socket in the
// user's runtime folder, named after the data folder, that only the same user may use.
//
// Messages are one JSON object per line (UTF-8, "\n" ends it, at most kMaxMessage bytes).
//   tool -> app: {"args": ["--json", "add", "-"], "in": "standard input", "cwd": "/home/u",
//                 "tty": false}
//   app -> tool: {} as the command starts, any number of {"out": "...", "err": "..."} (text to
//                write as it comes), then {"status": 0} (the command's exit status; it may carry
//                out and err as well); or only {"error": "..."} when the app did not take the
//                message at all. The app closes the connection after the last answer.
namespace channel {

// The longest message either side accepts, its line end included.
constexpr qint64 kMaxMessage = 64LL * 1024 * 1024;

struct Request {
    QStringList args;
    // What the command reads from its standard input (a text, a password line).
    QString in;
    // The folder relative paths of the command line are taken from.
    QString cwd;
    // The tool's standard error is a terminal (the import draws its progress there).
    bool tty = false;
};

struct Answer {
    QString out;
    QString err;
    // Set on the last answer of a command; an answer with nothing set says it started.
    std::optional<int> status;
    // The app refused the message (set on the last answer).
    QString error;
};

// One message (its line end not included).
[[nodiscard]] QByteArray encode(const Request& r);
[[nodiscard]] QByteArray encode(const Answer& a);
// The message of one line, or std::nullopt with the reason in *error.
[[nodiscard]] std::optional<Request> parseRequest(const QByteArray& line, QString* error);
[[nodiscard]] std::optional<Answer> parseAnswer(const QByteArray& line, QString* error);

// Splits a byte stream into lines, each at most kMaxMessage bytes with its line end.
class LineReader final {
public:
    explicit LineReader(qint64 max = kMaxMessage) : limit(max) {}
    // Adds bytes; false once the stream holds a line that is too long (it stays false).
    bool add(const QByteArray& data);
    // The next complete line without its "\n".
    [[nodiscard]] std::optional<QByteArray> next();
    [[nodiscard]] bool overflowed() const { return tooLong; }
    // Bytes of a line not yet ended.
    [[nodiscard]] qint64 pending() const { return buffer.size() - start; }

private:
    QByteArray buffer;
    int start = 0;
    qint64 limit;
    bool tooLong = false;
};

// The socket of a data folder: $XDG_RUNTIME_DIR (or, without one, a folder of this user under
// the temporary folder, made 0700) + "/vesperly-" + a digest of the folder's canonical path.
// Empty, with the reason in *error, when no safe folder is there.
[[nodiscard]] QString socketPath(const QString& dataDir, QString* error = nullptr);

// True when the process at the other end of a connected Unix socket runs as this user.
[[nodiscard]] bool peerIsThisUser(int fd, unsigned int* peerUid = nullptr);

// Runs one forwarded command as the tool would (the tool's runner fills it in): reads what the
// request carries as its standard input from `in`, writes to `out` and `err`, and returns the
// command's exit status.
using CommandRunner =
    std::function<int(const Request& r, QTextStream& out, QTextStream& err, QTextStream& in)>;

// Starts listening for the data folder cfg.base_dir (the app, holding its guard); forwarded
// commands run one after the other through `run` on a thread of their own. Logs where it listens
// or why not.
void startServer(CommandRunner run);
// Stops listening and lets a running command end (at most waitMs).
void stopServer(int waitMs);

// How a forwarded command went.
struct Forwarded {
    enum Outcome {
        // The app ran it: status is the command's.
        Done,
        // No app took the command; nothing of it ran.
        Unreachable,
        // The connection ended after the app had started the command.
        Broken,
        // The command line with its input is longer than a message may be.
        TooLarge
    };
    Outcome outcome = Unreachable;
    int status = 0;
    QString error;
    // The app started the command.
    bool answered = false;
};

// Sends the command line to the running app of cfg.base_dir and writes its answers to out and err
// as they come.
[[nodiscard]] Forwarded forward(const Request& r, QTextStream& out, QTextStream& err);

// The command's name in a command line (the first word that is no option), for the log: the
// other words may be private.
[[nodiscard]] QString commandName(const QStringList& args);

} // namespace channel
