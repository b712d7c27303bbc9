#pragma once
// One game per data folder: two processes on the same progress file would overwrite each other's
// saves. The lock file in the folder alone decides which process plays; the session bus only lets a
// second start (the menu entry clicked while the game waits in the tray) ask the first to bring its
// window back before it ends. Both sides wait for the bus at most a few seconds, and the first one
// not at all. A lock left by a process that died is taken over.
#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>

namespace parlevo::app {

class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlevo.Parlevo.Instance")
public:
    static constexpr const char* Path = "/org/parlevo/Parlevo";
    static constexpr const char* Interface = "org.parlevo.Parlevo.Instance";

    // Without a bus the lock still decides; useBus() can give one later.
    explicit SingleInstance(const std::filesystem::path& dataFolder, QDBusConnection bus = QDBusConnection(QString()),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        // This process plays on the folder.
        Mine,
        // Another process does; it was asked to show its window.
        Elsewhere,
    };
    // Takes the folder, or hands over to the process that has it. A lock that cannot be made at all
    // (read-only folder) is logged and the game plays on unguarded. With a bus, goes on as useBus().
    Claim claim();
    // Once claimed: the folder's game starts answering on the bus (without waiting for it); another
    // start asks that game to show its window, waiting at most CallTimeout for the answer.
    void useBus(QDBusConnection bus);
    static constexpr int CallTimeout = 3000;  // ms

    // Whether the bus gave this game the folder's name, so that a second start reaches it.
    bool answering() const { return answering_; }

    // The bus name of the folder's game.
    const QString& serviceName() const { return serviceName_; }

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    void onBus();

    std::filesystem::path lockPath_;
    QLockFile lock_;
    QDBusConnection bus_;
    QString serviceName_;
    std::optional<Claim> claim_;
    bool registered_ = false;
    bool answering_ = false;
};

}  // namespace parlevo::app
