/*
 * Runs closures one after another on worker threads and brings their results back to QML on the
 * GUI thread. Each worker takes closures from its own mutex-guarded queue in the order they came,
 * until close() drops the waiting ones. The answer functions post work to a worker, and a result
 * that is there goes on to a QML method through a queued call. Where the GUI thread itself must
 * wait for a worker, it keeps delivering calls meanwhile, since the worker may be blocked on one
 * of them.
 */
#include "core/async.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QQmlApplicationEngine>
#include <QSemaphore>

#include <memory>

Async Com_Async(QStringLiteral("com"));
Async DB_Async(QStringLiteral("db"));
Async SM_Async(QStringLiteral("sm"));
FunctionTransfer ft;

QQmlApplicationEngine* engine = nullptr;

// ready(ms) may block for at most ms and says whether the wait is over. A negative timeoutMs waits
// without limit.
bool waitPumping(const std::function<bool(int)>& ready, int timeoutMs, Pump pump,
                 const std::function<void()>& tick) {
    const QCoreApplication* a = QCoreApplication::instance();
    const bool gui = a && QThread::currentThread() == a->thread();
    // Nothing to handle: one wait.
    if (pump == Pump::Transfer && !gui && !tick && timeoutMs >= 0)
        return ready(timeoutMs);
    QElapsedTimer t;
    t.start();
    for (;;) {
        // AllCalls delivers the queued calls of every object in this thread. Otherwise only those
        // to ft are delivered, which frees a worker blocked in ft.exec() and leaves other calls
        // queued.
        if (pump == Pump::AllCalls)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        else if (gui)
            QCoreApplication::sendPostedEvents(&ft, QEvent::MetaCall);
        if (tick)
            tick();
        // Waits in slices of at most 10 ms so calls are delivered in between: 25 ms gives slices
        // of about 10, 10 and 5, then a last ready(0) before giving up.
        const qint64 left = timeoutMs < 0 ? 10 : timeoutMs - t.elapsed();
        if (ready(static_cast<int>(qBound<qint64>(0, left, 10))))
            return true;
        if (left <= 0)
            return false;
    }
}

namespace {

bool acquire(QSemaphore& s, int ms) {
    return waitPumping([&s](int w) { return s.tryAcquire(1, w); }, ms);
}

} // namespace

Async::Async(const QString& name) : name(name) {}

// close() must come first, or run() would never return and the wait would use up its five seconds.
Async::~Async() {
    close();
    wait(5000);
}

void Async::exe(const Closure& f) {
    QMutexLocker lock(&mutex);
    if (!running)
        return;
    queue.enqueue(f);
    cond.wakeAll();
}

// Queues a marker behind the work already posted and waits for it. On the worker itself that wait
// could never end, so it returns at once. If close() drops the marker, the result is false at the
// timeout.
bool Async::finish(int timeoutMs) {
    if (!isRunning())
        return false;
    if (QThread::currentThread() == this)
        return true;
    // Shared with the closure, which may still run after this wait has timed out and returned.
    auto done = std::make_shared<QSemaphore>();
    exe([done] { done->release(); });
    return acquire(*done, timeoutMs);
}

// The limit applies to a standstill, not to the whole wait. With stallMs 1000, three closures of
// 800 ms each pass, as one finishes in every period; a single one of 1500 ms gives false.
bool Async::drain(int stallMs) {
    if (!isRunning())
        return false;
    if (QThread::currentThread() == this)
        return true;
    auto done = std::make_shared<QSemaphore>();
    exe([done] { done->release(); });
    quint64 seen = finished.load();
    while (!acquire(*done, stallMs)) {
        const quint64 now = finished.load();
        if (now == seen)
            return false;
        seen = now;
    }
    return true;
}

void Async::close() {
    QMutexLocker lock(&mutex);
    running = false;
    queue.clear();
    cond.wakeAll();
}

void Async::run() {
    logger.info(QStringLiteral("%1 start").arg(name));
    for (;;) {
        Closure f;
        {
            QMutexLocker lock(&mutex);
            if (!running)
                return;
            if (queue.isEmpty()) {
                // The wait releases the mutex; after waking, both running and the queue are
                // checked again.
                cond.wait(&mutex);
                continue;
            }
            f = queue.dequeue();
        }
        // Runs without the lock, so closures can be queued meanwhile, also by f itself.
        f();
        ++finished;
    }
}

FunctionTransfer::FunctionTransfer() {
    qRegisterMetaType<Closure>("Closure");
    // The emitting thread sleeps until exec() has run f in this object's thread. Emitting from
    // that same thread would deadlock, hence the check in exec().
    connect(this, &FunctionTransfer::comming, this, &FunctionTransfer::exec,
            Qt::BlockingQueuedConnection);
}

void FunctionTransfer::exec(const Closure& f) {
    if (QThread::currentThread() == thread())
        f();
    else
        emit comming(f);
}

namespace {

// Becomes null when the object is destroyed; rootObject() then falls back to the engine's first
// root.
QPointer<QObject> explicitRoot;

void callNow(QObject* obj, const char* method, const QVariantList& a) {
    if (!obj)
        return;
    switch (a.size()) {
    case 0:
        QMetaObject::invokeMethod(obj, method, Qt::DirectConnection);
        break;
    case 1:
        QMetaObject::invokeMethod(obj, method, Qt::DirectConnection, Q_ARG(QVariant, a[0]));
        break;
    case 2:
        QMetaObject::invokeMethod(obj, method, Qt::DirectConnection, Q_ARG(QVariant, a[0]),
                                  Q_ARG(QVariant, a[1]));
        break;
    case 3:
        QMetaObject::invokeMethod(obj, method, Qt::DirectConnection, Q_ARG(QVariant, a[0]),
                                  Q_ARG(QVariant, a[1]), Q_ARG(QVariant, a[2]));
        break;
    case 4:
        QMetaObject::invokeMethod(obj, method, Qt::DirectConnection, Q_ARG(QVariant, a[0]),
                                  Q_ARG(QVariant, a[1]), Q_ARG(QVariant, a[2]),
                                  Q_ARG(QVariant, a[3]));
        break;
    // Passes five arguments at most; later entries are ignored.
    default:
        QMetaObject::invokeMethod(obj, method, Qt::DirectConnection, Q_ARG(QVariant, a[0]),
                                  Q_ARG(QVariant, a[1]), Q_ARG(QVariant, a[2]),
                                  Q_ARG(QVariant, a[3]), Q_ARG(QVariant, a.value(4)));
        break;
    }
}

// Runs f on the GUI thread: directly when already there, else as a queued call. Queued calls from
// one thread keep their order.
void onGuiThread(std::function<void()> f) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

} // namespace

void setRootObject(QObject* root) {
    explicitRoot = root;
}

QObject* rootObject() {
    if (explicitRoot)
        return explicitRoot;
    if (engine && !engine->rootObjects().isEmpty())
        return engine->rootObjects().first();
    return nullptr;
}

namespace {

// The guard is made where the caller still knows the target is alive, and carried as it is: a
// guard made later on a worker from the bare pointer could watch an object the GUI thread is
// destroying meanwhile.
void invokeGuarded(const QPointer<QObject>& target, const QByteArray& name,
                   const QVariantList& args) {
    onGuiThread([target, name, args] { callNow(target.data(), name.constData(), args); });
}

} // namespace

void invoke(QObject* obj, const char* method, const QVariantList& args) {
    invokeGuarded(QPointer<QObject>(obj), QByteArray(method), args);
}

void invokeRoot(const char* method, const QVariantList& args) {
    const QByteArray name(method);
    // The root is looked up when the call runs on the GUI thread, not on the posting worker.
    onGuiThread([name, args] { callNow(rootObject(), name.constData(), args); });
}

void st(unsigned int code, const QString& text) {
    invokeRoot("setStat", {QVariant::fromValue(code), QVariant(text)});
}

void answer(QObject* obj, const char* method, std::function<Answer()> work, Async& worker) {
    // The name is copied because the caller's pointer may not last until the worker runs. An empty
    // result from work sends nothing.
    worker.exe([target = QPointer<QObject>(obj), name = QByteArray(method), work] {
        if (const Answer args = work())
            invokeGuarded(target, name, *args);
    });
}

void answerCallback(unsigned int cbid, std::function<CallbackAnswer()> work, Async& worker) {
    worker.exe([cbid, work] {
        if (const CallbackAnswer value = work())
            sendMsg(cbid, *value);
    });
}

void answerRoot(const char* method, std::function<Answer()> work, Async& worker) {
    worker.exe([name = QByteArray(method), work] {
        if (const Answer args = work())
            invokeRoot(name.constData(), *args);
    });
}
