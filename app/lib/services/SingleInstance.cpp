#include "services/SingleInstance.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <system_error>

#include "platform/Log.h"

namespace parlevo::app {

using platform::Log;

namespace {

std::filesystem::path resolved(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::weakly_canonical(folder, ec);
    return ec ? folder : c;
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& dataFolder, QDBusConnection bus, QObject* parent)
    : QObject(parent),
      lock_(QString::fromStdString((resolved(dataFolder) / "parlevo.lock").string())),
      bus_(std::move(bus)) {
    // One name per folder, so that games on other folders (a developer's test runs) do not meet.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(resolved(dataFolder).string()),
                                                       QCryptographicHash::Sha256);
    serviceName_ = QStringLiteral("org.parlevo.Parlevo.f") + QString::fromLatin1(digest.left(8).toHex());
    // Only a dead owner makes a lock stale, never its age: the game runs for days.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (!registered_) return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(QString::fromLatin1(Path));
}

SingleInstance::Claim SingleInstance::claim() {
    if (lock_.isLocked()) return Claim::Mine;
    if (!lock_.tryLock(200)) {
        if (lock_.error() != QLockFile::LockFailedError) {
            Log::warning("The data folder's lock file cannot be made; a second start of the game is not prevented");
            return Claim::Mine;
        }
        if (bus_.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(serviceName_, QString::fromLatin1(Path),
                                                               QString::fromLatin1(Interface), QStringLiteral("Activate"));
            // The answer comes from another process; waiting in an event loop keeps a caller in the same
            // process (a test) answerable too.
            const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, 3000);
            if (reply.type() == QDBusMessage::ErrorMessage)
                Log::warning("The running game did not answer: " + reply.errorMessage().toStdString());
        }
        return Claim::Elsewhere;
    }
    if (bus_.isConnected()) {
        registered_ = true;
        if (!bus_.registerObject(QString::fromLatin1(Path), this, QDBusConnection::ExportScriptableSlots) ||
            !bus_.registerService(serviceName_))
            Log::warning("The game cannot be called on the session bus; a second start shows nothing");
    }
    return Claim::Mine;
}

void SingleInstance::Activate() { emit activationRequested(); }

}  // namespace parlevo::app
