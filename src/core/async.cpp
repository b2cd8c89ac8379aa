#include "core/async.h"

#include "core/log.h"

#include <QCoreApplication>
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

Async::Async(const QString& name) : name(name) {}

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

bool Async::finish(int timeoutMs) {
    if (!isRunning())
        return false;
    if (QThread::currentThread() == this)
        return true;
    auto done = std::make_shared<QSemaphore>();
    exe([done] { done->release(); });
    return done->tryAcquire(1, timeoutMs);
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
                cond.wait(&mutex);
                continue;
            }
            f = queue.dequeue();
        }
        f();
    }
}

FunctionTransfer::FunctionTransfer() {
    qRegisterMetaType<Closure>("Closure");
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

void invoke(QObject* obj, const char* method, const QVariantList& args) {
    QPointer<QObject> target(obj);
    const QByteArray name(method);
    onGuiThread([target, name, args] { callNow(target.data(), name.constData(), args); });
}

void invokeRoot(const char* method, const QVariantList& args) {
    const QByteArray name(method);
    onGuiThread([name, args] { callNow(rootObject(), name.constData(), args); });
}

void st(unsigned int code, const QString& text) {
    invokeRoot("setStat", {QVariant::fromValue(code), QVariant(text)});
}
