#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVariantList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using Closure = std::function<void()>;

class QQmlApplicationEngine;
// The QML engine of the running app; null in the command-line tool and in most tests.
extern QQmlApplicationEngine* engine;

// A named worker thread that runs closures one at a time, in the order they were posted.
class Async final : public QThread {
public:
    explicit Async(const QString& name);
    // Workers are process-wide: at exit a worker still running is ended and joined first.
    ~Async() override;

    // Queues a closure; callable from any thread, also before start(). Dropped after close().
    void exe(const Closure& f);
    // Waits (at most timeoutMs) until everything queued so far has run. False on timeout or when
    // the worker is closed or not running.
    bool finish(int timeoutMs);
    // Waits until everything queued so far has run, for as long as the worker keeps finishing
    // closures; gives up (false) once none has finished for stallMs.
    bool drain(int stallMs);
    // Ends the run loop; queued closures are discarded, a running one is not interrupted.
    void close();

protected:
    void run() override;

private:
    bool running = true;
    QString name;
    QQueue<Closure> queue;
    std::atomic<quint64> finished{0};
    QWaitCondition cond;
    QMutex mutex;
};

extern Async Com_Async;
extern Async DB_Async;
extern Async SM_Async;

// Runs a closure on the GUI thread. From another thread the caller waits until it has run.
class FunctionTransfer final : public QObject {
    Q_OBJECT
public:
    FunctionTransfer();
signals:
    void comming(const Closure& f);
public slots:
    void exec(const Closure& f);
};

extern FunctionTransfer ft;

// What a thread handles of its own queued calls while it waits: only those of ft (on the GUI
// thread, where a worker may be blocked on one of them), or every queued call, on any thread
// (the tool receives its answers that way).
enum class Pump { Transfer, AllCalls };

// Waits until ready(ms) holds, at most timeoutMs (no limit when negative). ready may block for
// the milliseconds it is given; between its tries the thread handles what `pump` says and calls
// tick (progress output). False on timeout.
bool waitPumping(const std::function<bool(int)>& ready, int timeoutMs, Pump pump = Pump::Transfer,
                 const std::function<void()>& tick = {});

// Runs f on the worker and waits for its result, handling what `pump` says meanwhile; directly
// when already on the worker.
template <typename F>
auto runAndWait(Async& worker, F f, Pump pump = Pump::Transfer,
                const std::function<void()>& tick = {}) -> decltype(f()) {
    using R = decltype(f());
    if (QThread::currentThread() == &worker)
        return f();
    auto result = std::make_shared<std::optional<R>>();
    auto done = std::make_shared<QSemaphore>();
    worker.exe([result, done, f] {
        result->emplace(f());
        done->release();
    });
    waitPumping([done](int ms) { return done->tryAcquire(1, ms); }, -1, pump, tick);
    return std::move(**result);
}

// The object that receives root notifications and "onCallback": the first root object of the
// QML engine, or the object set here (the command-line tool sets its own receiver).
void setRootObject(QObject* root);
[[nodiscard]] QObject* rootObject();

// Calls method(args...) on obj on the GUI thread, each argument as a QVariant. A list that is one
// argument must be wrapped: {QVariant(list)}; a bare {list} would pass its elements. The target is
// held as a guarded pointer: when it is gone by then, the call is dropped. Calls made from one
// thread arrive in the order they were made.
void invoke(QObject* obj, const char* method, const QVariantList& args = {});
// The same on the root object, resolved on the GUI thread.
void invokeRoot(const char* method, const QVariantList& args = {});

template <typename T> void sendMsg(unsigned int cbid, const T& value) {
    invokeRoot("onCallback", {QVariant::fromValue(cbid), QVariant::fromValue(value)});
}

// Status line: "setStat" with a code and a text.
void st(unsigned int code, const QString& text = QString());

// The facade's one pattern. The work runs on the worker (the database worker unless given) and
// returns the answer: the arguments for `method` of `obj`, or for answerCallback the value for
// "onCallback" with `cbid`; std::nullopt answers nothing. A target gone by then gets nothing.
using Answer = std::optional<QVariantList>;
using CallbackAnswer = std::optional<QVariant>;
// The arguments of an answer, each as a QVariant (a list stays one argument).
template <typename... A> Answer reply(const A&... args) {
    return QVariantList{QVariant::fromValue(args)...};
}
void answer(QObject* obj, const char* method, std::function<Answer()> work,
            Async& worker = DB_Async);
void answerCallback(unsigned int cbid, std::function<CallbackAnswer()> work,
                    Async& worker = DB_Async);
// The same for a root notification: the arguments go to `method` of the root object.
void answerRoot(const char* method, std::function<Answer()> work, Async& worker = DB_Async);
