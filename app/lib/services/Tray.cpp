/*
 * Connects the tray icon and its two menu entries to the Lifecycle, which does the actual
 * restoring and quitting; no window state is kept here.
 */
#include "services/Tray.h"

#include "services/Lifecycle.h"

namespace parlevo::app {

Tray::Tray(Lifecycle& lifecycle, const QIcon& icon, QObject* parent)
    : QObject(parent),
      lifecycle_(lifecycle),
      open_(menu_.addAction(QStringLiteral("Открыть"))),
      quit_(menu_.addAction(QStringLiteral("Выйти"))),
      icon_(icon) {
    icon_.setToolTip(QStringLiteral("Parlevo"));
    // The icon does not own the menu. menu_ is declared before icon_, so it is destroyed after it
    // and the pointer stays valid for the icon's whole life.
    icon_.setContextMenu(&menu_);
    connect(open_, &QAction::triggered, &lifecycle_, &Lifecycle::restore);
    connect(quit_, &QAction::triggered, &lifecycle_, &Lifecycle::quit);
    connect(&icon_, &QSystemTrayIcon::activated, this, &Tray::iconActivated);
}

Tray::~Tray() { icon_.hide(); }

void Tray::show() { icon_.show(); }

void Tray::iconActivated(QSystemTrayIcon::ActivationReason reason) {
    // The right button opens the menu; the other clicks bring the window back.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
        reason == QSystemTrayIcon::MiddleClick)
        lifecycle_.restore();
}

}  // namespace parlevo::app
