#include "platform/tray.h"

#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "platform/desktop.h"
#include "store/envdao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

Tray tray;

namespace {

// Calls a function of the main window's QML; false when the window has none of that name.
bool callWindow(const char* function) {
    QObject* root = rootObject();
    return root && QMetaObject::invokeMethod(root, function);
}

} // namespace

QStringList withoutTrayFlags(QStringList args) {
    args.removeAll(ARG_HIDDEN);
    return args;
}

void showMainWindow() {
    if (auto* window = qobject_cast<QWindow*>(rootObject())) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void Tray::init(QWindow* window, int waitMs) {
    win = window;
    // The window may hide while a menu or dialog of the tray is the last one open: only the
    // shutdown ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        showIcon();
        return;
    }
    waitForTray(waitMs);
}

// At login the program may start before the panel that holds the tray: it is looked for again
// for a while, and a window started hidden is shown once the wait is over without one.
void Tray::waitForTray(int waitMs) {
    logger.info(QStringLiteral("no system tray yet"));
    wait = new QTimer(this);
    wait->setInterval(250);
    auto* since = new QElapsedTimer();
    since->start();
    connect(wait, &QTimer::timeout, this, [this, since, waitMs] {
        const bool found = QSystemTrayIcon::isSystemTrayAvailable();
        if (!found && since->elapsed() < waitMs)
            return;
        wait->stop();
        wait->deleteLater();
        wait = nullptr;
        delete since;
        if (found)
            showIcon();
        else if (hiddenStart && win) {
            logger.info(QStringLiteral("no system tray: showing the window"));
            showMainWindow();
        }
    });
    wait->start();
}

void Tray::showIcon() {
    if (icon)
        return;
    menu = new QMenu();
    connect(menu->addAction(tr("Show Vesperly")), &QAction::triggered, [] { showMainWindow(); });
    connect(menu->addAction(tr("Pick now")), &QAction::triggered, [] {
        if (app)
            app->pickFromClipboard();
    });
    connect(menu->addAction(tr("Import Kindle file...")), &QAction::triggered, [] {
        showMainWindow();
        callWindow("openImportDialog");
    });
    menu->addSeparator();
    connect(menu->addAction(tr("Quit")), &QAction::triggered, [] {
        // The window's own quit lets open work save first; the shutdown ends the process.
        if (!callWindow("quitApp") && app)
            app->close(0);
    });

    icon = new QSystemTrayIcon(
        QIcon::fromTheme(QStringLiteral("vesperly"), QIcon(QStringLiteral(":/images/logo.png"))),
        this);
    icon->setToolTip(QStringLiteral("Vesperly"));
    icon->setContextMenu(menu);
    connect(icon, &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showMainWindow();
    });
    icon->show();
    logger.info(QStringLiteral("tray icon shown"));
}

bool Tray::present() const {
    return icon && icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool Tray::keepsRunning() const {
    return cfg.tray && present();
}

void Tray::windowHidden() {
    logger.info(QStringLiteral("window hidden to the tray"));
    if (noticeShown)
        return;
    noticeShown = true;
    const QString title = tr("Vesperly is still running");
    const QString text =
        tr("The pick hotkey keeps working. Use the tray icon to open the window or to quit.");
    DB_Async.exe([title, text] {
        if (!envDao.get(ENV_K_TRAY_NOTICE).isEmpty())
            return;
        envDao.set(ENV_K_TRAY_NOTICE, QStringLiteral("1"));
        QMetaObject::invokeMethod(
            qApp, [title, text] { desktop.notification(title, text); }, Qt::QueuedConnection);
    });
}

void Tray::close() {
    delete icon;
    icon = nullptr;
    delete menu;
    menu = nullptr;
}
