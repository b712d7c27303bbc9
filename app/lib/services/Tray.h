#pragma once
// The game's icon in the desktop's system tray while a tray is there: a click on it, or "Открыть" in
// its menu, brings the window back; "Выйти" saves and quits. Needs a QApplication.
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace parlevo::app {

class Lifecycle;

class Tray final : public QObject {
    Q_OBJECT
public:
    Tray(Lifecycle& lifecycle, const QIcon& icon, QObject* parent = nullptr);
    ~Tray() override;

    // Puts the icon in the tray.
    void show();

    QSystemTrayIcon& icon() { return icon_; }
    QMenu& menu() { return menu_; }
    QAction& openAction() { return *open_; }
    QAction& quitAction() { return *quit_; }

    // What a click on the icon feeds; public so that platforms without a tray can be driven the same way.
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    Lifecycle& lifecycle_;
    QMenu menu_;
    QAction* open_;
    QAction* quit_;
    QSystemTrayIcon icon_;
};

}  // namespace parlevo::app
