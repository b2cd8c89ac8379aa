/*
 * Carries a signal out of its handler into the Qt event loop: the handler writes one byte to a
 * socket pair, and a notifier on the other end reads it and runs the quit action.
 */
#include "platform/signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int sigFd[2] = {-1, -1};
std::function<void()> quitHandler;

void onSignal(int) {
    const char c = 1;
    // Only async-signal-safe calls are allowed here, which rules out Qt and the std::function.
    [[maybe_unused]] const ssize_t n = ::write(sigFd[0], &c, 1);
}

} // namespace

void installQuitSignalHandlers(std::function<void()> onQuit) {
    quitHandler = std::move(onQuit);
    // A repeated call replaces the quit action but keeps the existing sockets and notifier.
    if (sigFd[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, sigFd) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(sigFd[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(sigFd[1], &c, 1);
        if (quitHandler)
            quitHandler();
        else
            QCoreApplication::exit(0);
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}
