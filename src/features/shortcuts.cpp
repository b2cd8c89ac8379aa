// The pick key on Wayland: the desktop portal's global shortcuts where the desktop offers them,
// the X11 grab (which sees keys only while a window of ours has the focus there) otherwise.
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "platform/desktop.h"
#include "platform/portalshortcuts.h"

#include <QCoreApplication>

namespace {

// Created on the first start in a Wayland session and kept, with the App as its parent. Once it is
// set, startPortalShortcuts() only rebinds.
PortalShortcuts* portal = nullptr;
// "x11", "portal" or "focus", as shortcutState() reports it.
QString path = QStringLiteral("x11");

// These ids come back in activated and are the keys of the trigger maps, so wanted() and the
// handlers have to share them.
const QString kPick = QStringLiteral("pick");
const QString kWallpaper = QStringLiteral("change-wallpaper");

// Reads cfg at each call, so a rebind sends the hotkeys as they are set at that moment.
QList<PortalShortcuts::Wanted> wanted() {
    QList<PortalShortcuts::Wanted> list{
        {kPick, QCoreApplication::translate("App", "Pick the clipboard into Vesperly"),
         cfg.hot_key_pk}};
    if (desktop.canSetWallpaper())
        list << PortalShortcuts::Wanted{kWallpaper,
                                        QCoreApplication::translate("App", "Change the wallpaper"),
                                        cfg.hot_key_change_wallpaper};
    return list;
}

// Changes what shortcutState() reports and writes to the log only; a handler that wants the status
// area to tell it does so itself, as the one for failed does.
void focusOnly(const QString& why) {
    path = QStringLiteral("focus");
    logger.warn(QStringLiteral("pick hotkey: X11 key grab only, %1").arg(why));
    logger.warn(QStringLiteral(
        "Wayland session: the pick hotkey works only while Vesperly has the focus; to pick from "
        "anywhere, bind the command \"vesperly-cli pick\" as a desktop shortcut (GNOME: "
        "Settings → Keyboard → Custom Shortcuts; KDE: System Settings → Shortcuts)"));
}

} // namespace

void App::startPortalShortcuts() {
    if (!isWaylandSession()) {
        logger.info(QStringLiteral("pick hotkey: X11 key grab"));
        return;
    }
    // A second round of connects would run each handler twice per signal, and one key press would
    // pick twice.
    if (portal) {
        portal->rebind(wanted());
        return;
    }
    portal = new PortalShortcuts(QDBusConnection::sessionBus(), this);
    connect(portal, &PortalShortcuts::available, this, [](bool yes) {
        if (!yes)
            focusOnly(QStringLiteral("the desktop portal offers no global shortcuts"));
    });
    // Also leads back from "focus" when a rebind succeeds after an earlier failure.
    connect(portal, &PortalShortcuts::bound, this, [](const QMap<QString, QString>& triggers) {
        path = QStringLiteral("portal");
        logger.info(QStringLiteral("pick hotkey: desktop portal, trigger \"%1\"")
                        .arg(triggers.value(kPick)));
    });
    // The path stays as it is here, and the new trigger needs no copy, since shortcutState() asks
    // the portal object for it.
    connect(portal, &PortalShortcuts::triggersChanged, this,
            [](const QMap<QString, QString>& triggers) {
                logger.info(QStringLiteral("pick hotkey: the desktop now triggers it with \"%1\"")
                                .arg(triggers.value(kPick)));
            });
    connect(portal, &PortalShortcuts::failed, this, [](const QString& reason) {
        focusOnly(QStringLiteral("the desktop portal did not bind the shortcuts: %1").arg(reason));
        st(1, QCoreApplication::translate(
                  "App", "The desktop did not bind the pick shortcut (%1); the pick hotkey works "
                         "only while Vesperly has the focus.")
                  .arg(reason));
    });
    connect(portal, &PortalShortcuts::activated, this, [this](const QString& id) {
        if (id == kPick)
            pickFromClipboard();
        else if (id == kWallpaper)
            checkWallpaper(true);
    });
    // Comes after the connects, so that a signal sent while starting finds its handler.
    portal->start(wanted());
}

// The trigger is empty without a portal object, or when its map has no entry for the pick.
QVariantMap App::shortcutState() const {
    return {{QStringLiteral("path"), path},
            {QStringLiteral("trigger"), portal ? portal->triggers().value(kPick) : QString()}};
}
