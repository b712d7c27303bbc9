#include "services/SingleInstance.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <exception>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Files.h"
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
      lockPath_(resolved(dataFolder) / "parlevo.lock"),
      lock_(QString::fromStdString(lockPath_.string())),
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
    bus_.unregisterObject(QString::fromLatin1(Path));
    // Sent without waiting for an answer: the bus also frees the name when the connection closes.
    if (answering_) {
        QDBusMessage release = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
        release << serviceName_;
        bus_.send(release);
    }
}

SingleInstance::Claim SingleInstance::claim() {
    if (claim_) return *claim_;
    // The lock file is read by whoever finds it taken: a FIFO or a device there would hold that read.
    try {
        if (const auto aside = platform::files::setAsideUnlessRegular(lockPath_, platform::SystemClock().now()))
            Log::warning(lockPath_.string() + " is not a regular file; moved aside to " + aside->string());
    } catch (const std::exception& e) {
        Log::warning(e.what());
    }
    if (!lock_.tryLock(200)) {
        if (lock_.error() != QLockFile::LockFailedError) {
            Log::warning("The data folder's lock file cannot be made; a second start of the game is not prevented");
            claim_ = Claim::Mine;
            return *claim_;
        }
        claim_ = Claim::Elsewhere;
    } else {
        claim_ = Claim::Mine;
    }
    onBus();
    return *claim_;
}

void SingleInstance::useBus(QDBusConnection bus) {
    if (bus_.isConnected()) return;
    bus_ = std::move(bus);
    onBus();
}

void SingleInstance::onBus() {
    if (!claim_ || !bus_.isConnected()) return;
    if (*claim_ == Claim::Elsewhere) {
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName_, QString::fromLatin1(Path),
                                                           QString::fromLatin1(Interface), QStringLiteral("Activate"));
        // The answer comes from another process; waiting in an event loop keeps a caller in the same
        // process (a test) answerable too.
        const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, CallTimeout);
        if (reply.type() == QDBusMessage::ErrorMessage)
            Log::warning("The running game did not answer: " + reply.errorMessage().toStdString());
        return;
    }
    if (registered_) return;
    registered_ = true;
    if (!bus_.registerObject(QString::fromLatin1(Path), this, QDBusConnection::ExportScriptableSlots)) {
        Log::warning("The game cannot be called on the session bus; a second start shows nothing");
        return;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    constexpr uint DoNotQueue = 4;
    request << serviceName_ << DoNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(request, CallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        constexpr uint PrimaryOwner = 1, AlreadyOwner = 4;
        if (!reply.isError() && (reply.value() == PrimaryOwner || reply.value() == AlreadyOwner))
            answering_ = true;
        else
            Log::warning("The game cannot be called on the session bus; a second start shows nothing" +
                         (reply.isError() ? " (" + reply.error().message().toStdString() + ")" : std::string()));
    });
}

void SingleInstance::Activate() { emit activationRequested(); }

}  // namespace parlevo::app
