#include "core/channel.h"

#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace channel {

// ---- messages -----------------------------------------------------------------------------

QByteArray encode(const Request& r) {
    // "args" is written even when empty because parseRequest() insists on it; the other keys are
    // left out at their default, which is what a missing key reads back as.
    QJsonObject o{{"args", QJsonArray::fromStringList(r.args)}};
    if (!r.in.isEmpty())
        o.insert(QStringLiteral("in"), r.in);
    if (!r.cwd.isEmpty())
        o.insert(QStringLiteral("cwd"), r.cwd);
    if (r.tty)
        o.insert(QStringLiteral("tty"), true);
    // Compact output holds no line breaks, and one inside a text is escaped, so a message stays on
    // a single line as the protocol needs.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray encode(const Answer& a) {
    QJsonObject o;
    if (!a.out.isEmpty())
        o.insert(QStringLiteral("out"), a.out);
    if (!a.err.isEmpty())
        o.insert(QStringLiteral("err"), a.err);
    // Tests whether a status is present, not its value: exit status 0 is still written. An Answer
    // with nothing set becomes {}, the sign that the command started.
    if (a.status)
        o.insert(QStringLiteral("status"), *a.status);
    if (!a.error.isEmpty())
        o.insert(QStringLiteral("error"), a.error);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace {

std::optional<QJsonObject> parseObject(const QByteArray& line, QString* error) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(line, &e);
    if (e.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1 at byte %2").arg(e.errorString()).arg(e.offset);
        return std::nullopt;
    }
    // A list such as [1] is valid JSON and gets past the parser, so the kind of document is
    // checked separately.
    if (!d.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return d.object();
}

// A text field: absent is empty; anything but a string is an error.
bool textField(const QJsonObject& o, const char* key, QString* value, QString* error) {
    // A JSON null counts as present: {"in": null} is refused, while a missing "in" leaves *value
    // as it was.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isString()) {
        *error = QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key));
        return false;
    }
    *value = v.toString();
    return true;
}

} // namespace

std::optional<Request> parseRequest(const QByteArray& line, QString* error) {
    const std::optional<QJsonObject> o = parseObject(line, error);
    if (!o)
        return std::nullopt;
    // A missing "args" is undefined, hence no array, and is refused here; an empty list passes.
    const QJsonValue args = o->value(QStringLiteral("args"));
    if (!args.isArray()) {
        *error = QStringLiteral("\"args\" is not a list");
        return std::nullopt;
    }
    Request r;
    for (const QJsonValue& a : args.toArray()) {
        if (!a.isString()) {
            *error = QStringLiteral("\"args\" holds something else than texts");
            return std::nullopt;
        }
        r.args << a.toString();
    }
    if (!textField(*o, "in", &r.in, error) || !textField(*o, "cwd", &r.cwd, error))
        return std::nullopt;
    // An empty folder is allowed and handed on as it is; a relative one would depend on the folder
    // of the process that reads it.
    if (!r.cwd.isEmpty() && !QDir::isAbsolutePath(r.cwd)) {
        *error = QStringLiteral("\"cwd\" is not an absolute path");
        return std::nullopt;
    }
    const QJsonValue tty = o->value(QStringLiteral("tty"));
    if (!tty.isUndefined() && !tty.isBool()) {
        *error = QStringLiteral("\"tty\" is not true or false");
        return std::nullopt;
    }
    r.tty = tty.toBool();
    return r;
}

std::optional<Answer> parseAnswer(const QByteArray& line, QString* error) {
    const std::optional<QJsonObject> o = parseObject(line, error);
    if (!o)
        return std::nullopt;
    Answer a;
    if (!textField(*o, "out", &a.out, error) || !textField(*o, "err", &a.err, error) ||
        !textField(*o, "error", &a.error, error))
        return std::nullopt;
    const QJsonValue status = o->value(QStringLiteral("status"));
    if (!status.isUndefined()) {
        // The range is tested before the conversion to int, so a huge number never reaches the
        // cast. 255 passes, 256 fails the range, and 2.5 fails because it turns into 2.
        const double s = status.toDouble(-1);
        if (!status.isDouble() || s < 0 || s > 255 || s != double(int(s))) {
            *error = QStringLiteral("\"status\" is no exit status");
            return std::nullopt;
        }
        a.status = int(s);
    }
    return a;
}

// Only the first unread line is measured here; next() measures each one after it. The line end
// counts: with a limit of 8, eight bytes without an end still pass, but the ninth byte fails even
// if it is the line end.
bool LineReader::add(const QByteArray& data) {
    if (tooLong)
        return false;
    // What was taken already goes before the buffer grows again.
    if (start > 0 && start >= buffer.size() / 2) {
        // Waiting until at least half of the buffer is used up keeps the moving of bytes rare:
        // with 10 bytes held, nothing moves at start 4, and 5 bytes are dropped at start 5.
        buffer.remove(0, start);
        start = 0;
    }
    buffer += data;
    const int end = buffer.indexOf('\n', start);
    const qint64 firstLine = end < 0 ? buffer.size() - start : end + 1 - start;
    if (firstLine > limit)
        tooLong = true;
    return !tooLong;
}

// Moves start past the returned line instead of erasing it, so taking many short lines from one
// buffer stays cheap; add() reclaims the space. An empty result means either that more bytes are
// needed or that the limit was broken, which overflowed() tells apart.
std::optional<QByteArray> LineReader::next() {
    if (tooLong)
        return std::nullopt;
    const int end = buffer.indexOf('\n', start);
    if (end < 0)
        return std::nullopt;
    QByteArray line = buffer.mid(start, end - start);
    start = end + 1;
    // The line after this one must keep to the limit as well.
    const int following = buffer.indexOf('\n', start);
    // The line already cut out is still returned; the overflow shows from the next call on.
    if ((following < 0 ? buffer.size() - start : following + 1 - start) > limit)
        tooLong = true;
    return line;
}

// For "--json add -" this gives "add". The cut at 40 characters keeps a long text given as first
// word from filling the log.
QString commandName(const QStringList& args) {
    for (const QString& a : args)
        if (!a.startsWith(QLatin1String("--")))
            return a.left(40);
    return QStringLiteral("(none)");
}

// ---- the socket's place -------------------------------------------------------------------

namespace {

// A folder of this user's own under the temporary folder, for sessions without a runtime
// folder (cron, su): created 0700, and used only when it is a real folder of this user that
// nobody else may enter.
QString privateFolder(QString* error) {
    const QString dir =
        QDir::tempPath() + QStringLiteral("/vesperly-%1").arg(static_cast<qulonglong>(::geteuid()));
    const QByteArray path = QFile::encodeName(dir);
    // An existing folder is no failure here, since an earlier run may have made it; the checks
    // below decide whether it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. The
    // mask 077 covers the rights of group and others: 0700 passes, 0750 leaves 050 and is refused.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(dir);
        return {};
    }
    return dir;
}

} // namespace

QString socketPath(const QString& dataDir, QString* error) {
    QString dummy;
    QString& why = error ? *error : dummy;
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = privateFolder(&why);
    if (folder.isEmpty())
        return {};
    // The canonical path resolves links, so two spellings of one folder lead to one socket. It is
    // empty when the folder does not exist, and the cleaned path then takes its place.
    const QString canonical = QFileInfo(dataDir).canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(
            QFile::encodeName(canonical.isEmpty() ? QDir::cleanPath(dataDir) : canonical),
            QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString path = folder + QStringLiteral("/vesperly-") + QString::fromLatin1(digest);
    // sun_path must also hold the closing zero byte, hence ">=". On Linux it has 108 bytes,
    // leaving 107 for the path; the name added here takes 26 of them, so the folder may have up to
    // 81. Bytes of the encoded path count, not characters.
    if (QFile::encodeName(path).size() >= int(sizeof(sockaddr_un::sun_path))) {
        why = QStringLiteral("the socket path %1 is too long").arg(path);
        return {};
    }
    return path;
}

// Asks the kernel for the credentials it recorded for the peer, so nothing the peer sends can
// change them. A failed query counts as another user and leaves *peerUid untouched.
bool peerIsThisUser(int fd, unsigned int* peerUid) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    if (peerUid)
        *peerUid = cred.uid;
    return cred.uid == ::geteuid();
}

// ---- the app's side -----------------------------------------------------------------------

namespace {

// A request has this long to arrive whole; a tool that stalls half-way is let go.
constexpr int kRequestTimeoutMs = 30000;

// Text written by a command, handed on at every flush.
class ChunkDevice final : public QIODevice {
public:
    explicit ChunkDevice(std::function<void(const QByteArray&)> sink) : sink(std::move(sink)) {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        // The bytes are copied because data belongs to the caller and is valid only during this
        // call, while the sink may pass them to another thread.
        sink(QByteArray(data, int(len)));
        return len;
    }

private:
    std::function<void(const QByteArray&)> sink;
};

class Server;

// The server, reachable from the runner thread until it stops.
QMutex serverLock;
Server* liveServer = nullptr;
QThread* serverThread = nullptr;
// Forwarded commands run here, one after the other. Never deleted: a command stuck at exit must
// not take a worker's destructor with it.
Async* runner = nullptr;
// What runs them; set before the server starts.
CommandRunner commands;

// Connections open at once beyond this are refused at once: a burst (a script gone wild, a
// hostile process of this user) must not use up the process's file descriptors.
constexpr int kMaxConnections = 64;

// Listens on the socket itself rather than through QLocalServer, which closes for good (and
// removes its socket) when accept fails once, as it does when the process has no descriptor
// left. This one refuses what is over its limit, logs it and keeps listening.
class Server final : public QObject {
public:
    ~Server() override { close(); }

    // Listens on path (a socket left there is removed first), for this user only.
    bool listen(const QString& path, QString* error) {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (name.size() >= int(sizeof addr.sun_path)) {
            *error = QStringLiteral("the path is too long");
            return false;
        }
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        ::unlink(name.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::chmod(name.constData(), 0600) != 0 || ::listen(fd, 128) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        listenFd = fd;
        socketFile = name;
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { acceptAll(); });
        return true;
    }

    // Stops listening and removes the socket: no tool finds an app that does not answer.
    void close() {
        if (listenFd < 0)
            return;
        delete notifier;
        notifier = nullptr;
        ::close(listenFd);
        listenFd = -1;
        ::unlink(socketFile.constData());
        if (spare >= 0)
            ::close(spare);
        spare = -1;
    }

    // Sends an answer to connection id (on the server's thread; a connection gone by then gets
    // nothing).
    void send(quint64 id, const QByteArray& message, bool last) {
        // An id that is no longer in the map yields a null pointer, so output for a tool that has
        // left is dropped and the command runs on.
        QLocalSocket* s = sockets.value(id);
        if (!s)
            return;
        // disconnectFromServer() lets pending bytes go out before it closes, so the last answer is
        // not cut off.
        s->write(message + '\n');
        if (last)
            s->disconnectFromServer();
    }

    // From the runner: posts an answer to this thread.
    static void post(quint64 id, const Answer& a) {
        const QByteArray message = encode(a);
        const bool last = a.status.has_value() || !a.error.isEmpty();
        // The lock keeps the server published until the event is queued; after stopServer() has
        // cleared liveServer, answers are dropped. Events from one thread to one receiver arrive
        // in order, so output cannot overtake the status.
        QMutexLocker lock(&serverLock);
        if (Server* s = liveServer)
            QMetaObject::invokeMethod(
                s, [s, id, message, last] { s->send(id, message, last); }, Qt::QueuedConnection);
    }

private:
    void acceptAll() {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE)
                    shedOne();
                // EAGAIN: nothing more waits; anything else waits for the next round.
                return;
            }
            if (sockets.size() >= kMaxConnections) {
                ::close(fd);
                refused(TooMany, QStringLiteral("%1 connections are open").arg(sockets.size()));
                continue;
            }
            incoming(fd);
        }
    }

    // Out of descriptors: the waiting connection is taken with the one kept in reserve and
    // closed at once, so that it does not wake the loop again and again; the tool sees the
    // connection end and says so.
    void shedOne() {
        if (spare >= 0) {
            ::close(spare);
            spare = -1;
        }
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        refused(NoDescriptor, QStringLiteral("the process has no file descriptor left"));
    }

    // Why connections are refused; each reason is logged at most once in ten seconds, with how
    // many were refused.
    enum Refusal { TooMany, NoDescriptor };
    void refused(Refusal kind, const QString& why) {
        Refusals& r = refusals[kind];
        ++r.count;
        if (r.logged.isValid() && r.logged.elapsed() < 10000)
            return;
        logger.error(QStringLiteral("channel refused %1 connection(s): %2; still listening")
                         .arg(r.count)
                         .arg(why));
        r.count = 0;
        r.logged.start();
    }

    void incoming(int fd) {
        unsigned int uid = 0;
        if (!peerIsThisUser(fd, &uid)) {
            logger.warn(QStringLiteral("channel refused a connection of uid %1").arg(uid));
            ::close(fd);
            return;
        }
        auto* s = new QLocalSocket(this);
        if (!s->setSocketDescriptor(qintptr(fd))) {
            ::close(fd);
            delete s;
            return;
        }
        accept(s);
    }

    // State of one connection, shared by its signal handlers. gone has a shared pointer of its own
    // because the runner may look at it after the rest has been freed; it is atomic because the
    // server thread sets it and the runner reads it.
    struct Pending {
        LineReader reader;
        bool taken = false;
        std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
    };

    void accept(QLocalSocket* s) {
        // Ids count up and are not reused, so a late answer cannot reach a newer connection.
        const quint64 id = ++lastId;
        sockets.insert(id, s);
        auto state = std::make_shared<Pending>();
        auto* timer = new QTimer(s);
        timer->setSingleShot(true);
        // The timer is not stopped once a request is in; the taken flag makes it harmless, and a
        // command may run far longer than 30 seconds.
        connect(timer, &QTimer::timeout, s, [s, state] {
            if (!state->taken)
                s->abort();
        });
        timer->start(kRequestTimeoutMs);
        connect(s, &QLocalSocket::readyRead, s, [this, s, id, state] { read(s, id, *state); });
        connect(s, &QLocalSocket::disconnected, this, [this, s, id, state] {
            state->gone->store(true);
            sockets.remove(id);
            // Deletion is deferred because this runs inside a signal of the socket itself.
            s->deleteLater();
        });
        // Takes bytes that arrived before readyRead was connected. With none there, the reader
        // just finds no line yet.
        read(s, id, *state);
    }

    void refuse(quint64 id, const QString& why) {
        logger.warn(QStringLiteral("channel message refused: %1").arg(why));
        Answer a;
        a.error = why;
        send(id, encode(a), true);
    }

    // One request per connection; whatever follows it is not read.
    void read(QLocalSocket* s, quint64 id, Pending& state) {
        // Later bytes are read and dropped so that they do not pile up in the socket's buffer.
        if (state.taken) {
            s->readAll();
            return;
        }
        if (!state.reader.add(s->readAll())) {
            refuse(id, QStringLiteral("the message is longer than 64 MiB"));
            state.taken = true;
            return;
        }
        const std::optional<QByteArray> line = state.reader.next();
        if (!line)
            return;
        // Set before parsing, so a malformed request uses up the connection too.
        state.taken = true;
        QString error;
        std::optional<Request> r = parseRequest(*line, &error);
        if (!r) {
            refuse(id, error);
            return;
        }
        const std::shared_ptr<std::atomic<bool>> gone = state.gone;
        // The request is moved into the task and the flag is held by its shared pointer, so the
        // task depends on nothing the connection owns.
        runner->exe([id, request = std::move(*r), gone] { run(id, request, *gone); });
    }

    // On the runner: the command as the tool would run it, its output sent as it is flushed.
    static void run(quint64 id, const Request& r, const std::atomic<bool>& gone) {
        // A tool that went away before its turn has nobody to answer: its command does not run.
        if (gone.load())
            return;
        post(id, Answer{});
        auto chunk = [id](bool err) {
            return [id, err](const QByteArray& bytes) {
                Answer a;
                (err ? a.err : a.out) = QString::fromUtf8(bytes);
                post(id, a);
            };
        };
        ChunkDevice outDevice(chunk(false)), errDevice(chunk(true));
        QTextStream out(&outDevice), err(&errDevice);
        out.setCodec("UTF-8");
        err.setCodec("UTF-8");
        QString input = r.in;
        QTextStream in(&input);
        const int status = commands(r, out, err, in);
        out.flush();
        err.flush();
        logger.info(QStringLiteral("channel command %1 status %2")
                        .arg(commandName(r.args), QString::number(status)));
        Answer last;
        last.status = status;
        post(id, last);
    }

    quint64 lastId = 0;
    QHash<quint64, QPointer<QLocalSocket>> sockets;
    int listenFd = -1;
    // Kept open to be given up when the process runs out of descriptors (see shedOne).
    int spare = -1;
    QByteArray socketFile;
    QSocketNotifier* notifier = nullptr;
    struct Refusals {
        int count = 0;
        QElapsedTimer logged;
    };
    Refusals refusals[2];
};

} // namespace

void startServer(CommandRunner run) {
    commands = std::move(run);
    QString error;
    const QString path = socketPath(cfg.base_dir, &error);
    if (path.isEmpty()) {
        logger.error(QStringLiteral("channel not started: %1").arg(error));
        return;
    }
    if (!runner) {
        runner = new Async(QStringLiteral("channel"));
        runner->start();
    }
    serverThread = new QThread();
    serverThread->setObjectName(QStringLiteral("channel"));
    auto* s = new Server();
    s->moveToThread(serverThread);
    QObject::connect(serverThread, &QThread::finished, s, &QObject::deleteLater);
    serverThread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        s,
        [s, path, &listening, &error] {
            // The guard of the data folder is this process's: a socket left there is a crashed
            // app's.
            listening = s->listen(path, &error);
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        logger.error(QStringLiteral("channel cannot listen on %1: %2").arg(path, error));
        serverThread->quit();
        serverThread->wait(2000);
        serverThread = nullptr;
        return;
    }
    {
        QMutexLocker lock(&serverLock);
        liveServer = s;
    }
    logger.info(QStringLiteral("channel listening on %1").arg(path));
}

void stopServer(int waitMs) {
    {
        QMutexLocker lock(&serverLock);
        // Closing removes the socket file: no tool finds an app that does not answer.
        if (Server* s = liveServer)
            QMetaObject::invokeMethod(
                s, [s] { s->close(); }, Qt::BlockingQueuedConnection);
        liveServer = nullptr;
    }
    if (serverThread) {
        serverThread->quit();
        serverThread->wait(waitMs);
        serverThread = nullptr;
    }
    if (runner) {
        runner->close();
        // The command may be handing something to the window (ft) while this thread waits.
        QThread* r = runner;
        waitPumping([r](int ms) { return r->wait(static_cast<unsigned long>(ms)); }, waitMs);
    }
}

// ---- the tool's side ----------------------------------------------------------------------

namespace {
constexpr qint64 kConnectWaitMs = 3000;
} // namespace

Forwarded forward(const Request& r, QTextStream& out, QTextStream& err) {
    Forwarded f;
    const QByteArray message = encode(r) + '\n';
    if (message.size() > kMaxMessage) {
        f.outcome = Forwarded::TooLarge;
        f.error = QStringLiteral("the command is longer than the app takes (64 MiB)");
        return f;
    }
    QString why;
    const QString path = socketPath(cfg.base_dir, &why);
    if (path.isEmpty()) {
        f.error = why;
        return f;
    }
    QLocalSocket s;
    // An app that has just taken the data folder opens its socket a moment later.
    QElapsedTimer since;
    since.start();
    for (;;) {
        s.connectToServer(path);
        if (s.waitForConnected(5000))
            break;
        if (since.elapsed() > kConnectWaitMs) {
            f.error = QStringLiteral("%1: %2").arg(path, s.errorString());
            return f;
        }
        QThread::msleep(100);
    }
    // The password of a command goes only to an app of this user.
    if (!peerIsThisUser(int(s.socketDescriptor()))) {
        f.error = QStringLiteral("%1 belongs to another user").arg(path);
        return f;
    }
    s.write(message);
    while (s.bytesToWrite() > 0 && s.state() == QLocalSocket::ConnectedState)
        s.waitForBytesWritten(-1);
    LineReader reader;
    bool open = true;
    for (;;) {
        const std::optional<QByteArray> line = reader.next();
        if (!line) {
            if (reader.overflowed()) {
                f.error = QStringLiteral("an answer is longer than 64 MiB");
                break;
            }
            if (!open)
                break;
            // False once the app has closed the connection; what it sent before is still read.
            open = s.waitForReadyRead(-1) || s.state() == QLocalSocket::ConnectedState;
            reader.add(s.readAll());
            continue;
        }
        QString error;
        const std::optional<Answer> a = parseAnswer(*line, &error);
        if (!a) {
            f.error = QStringLiteral("unreadable answer: %1").arg(error);
            break;
        }
        if (!a->error.isEmpty()) {
            f.error = a->error;
            break;
        }
        // The first answer comes as the command starts.
        f.answered = true;
        if (!a->out.isEmpty()) {
            out << a->out;
            out.flush();
        }
        if (!a->err.isEmpty()) {
            err << a->err;
            err.flush();
        }
        if (a->status) {
            f.outcome = Forwarded::Done;
            f.status = *a->status;
            return f;
        }
    }
    if (f.error.isEmpty())
        f.error = QStringLiteral("the connection ended");
    f.outcome = f.answered ? Forwarded::Broken : Forwarded::Unreachable;
    return f;
}

} // namespace channel
