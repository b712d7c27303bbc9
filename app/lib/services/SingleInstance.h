#pragma once
// One game per data folder: two processes on the same progress file would overwrite each other's
// saves. The first holds a lock file in the folder and answers on the session bus; a second start
// (the menu entry clicked while the game waits in the tray) asks it to bring its window back and
// ends. A lock left by a process that died is taken over.
#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <filesystem>

namespace parlevo::app {

class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlevo.Parlevo.Instance")
public:
    static constexpr const char* Path = "/org/parlevo/Parlevo";
    static constexpr const char* Interface = "org.parlevo.Parlevo.Instance";

    explicit SingleInstance(const std::filesystem::path& dataFolder,
                            QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        // This process plays on the folder.
        Mine,
        // Another process does; it was asked to show its window.
        Elsewhere,
    };
    // Takes the folder, or hands over to the process that has it. A lock that cannot be made at all
    // (read-only folder) is logged and the game plays on unguarded.
    Claim claim();

    // The bus name of the folder's game.
    const QString& serviceName() const { return serviceName_; }

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    QLockFile lock_;
    QDBusConnection bus_;
    QString serviceName_;
    bool registered_ = false;
};

}  // namespace parlevo::app
