#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWindow;

// Settings key: whether the notice "still running in the tray" has been shown once.
inline const QString ENV_K_TRAY_NOTICE = QStringLiteral("TRAY_NOTICE");

// The icon in the desktop's tray (a StatusNotifierItem over D-Bus where the desktop offers one,
// the X11 system tray otherwise) with the menu Show, Pick now, Import Kindle file..., Quit. While
// a tray is present, closing the window hides it and the hotkey keeps picking.
class Tray final : public QObject {
    Q_OBJECT
public:
    // From the start-up arguments, before the window is created: "--hidden" starts in the tray.
    void setStartHidden(bool hidden) { hiddenStart = hidden; }
    [[nodiscard]] bool startHidden() const { return hiddenStart; }
    // Puts the icon up once a tray is there. A window started hidden is shown after all when no
    // tray turns up within waitMs, so the program is never out of reach.
    void init(QWindow* window, int waitMs = 10000);
    // True when the icon is in a tray now.
    [[nodiscard]] bool present() const;
    // Whether closing the window should hide it: a tray is present and the setting is on.
    [[nodiscard]] bool keepsRunning() const;
    // The window has been hidden into the tray: the first time ever, a notification says so.
    void windowHidden();
    // Removes the icon (at shutdown).
    void close();

private:
    void showIcon();
    void waitForTray(int waitMs);

    QPointer<QWindow> win;
    QSystemTrayIcon* icon = nullptr;
    QMenu* menu = nullptr;
    QTimer* wait = nullptr;
    bool hiddenStart = false;
    bool noticeShown = false;
};

extern Tray tray;

// The start-up argument that starts the program in the tray.
inline const QString ARG_HIDDEN = QStringLiteral("--hidden");
// The arguments without ARG_HIDDEN, which is no file to open or to hand over.
[[nodiscard]] QStringList withoutTrayFlags(QStringList args);

// Shows the main window in front of the others and gives it the focus (a second start, the
// tray's Show, a click on the icon).
void showMainWindow();
