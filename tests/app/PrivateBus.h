/*
 * Runs a real dbus-daemon on a configuration written into a temporary directory and gives out
 * named Qt connections to it. Construction does the whole start-up in order: write the
 * configuration, launch the daemon, read back the address it prints. The connections are made from
 * that address, so a caller looks at error() before using it. Destruction goes the other way,
 * dropping the named connections before the daemon that serves them is ended.
 */
#pragma once
// A session bus of the test's own (a dbus-daemon child), so that nothing reaches the desktop's bus and
// no installed service is activated.
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace parlevo::testing {

class PrivateBus {
public:
    PrivateBus() {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return;
        // The %1 becomes a socket path inside the temporary directory, so two instances do not
        // collide. The policy has to allow owning names explicitly, because the bus refuses it
        // when no rule permits it.
        f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:path=%1</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                    .arg(dir_.filePath(QStringLiteral("bus")))
                    .toUtf8());
        f.close();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            error_ = "dbus-daemon is not installed (scripts/setup installs the package dbus)";
            return;
        }
        // With --nofork the daemon stays the direct child, so terminating process_ ends the bus
        // itself and not a launcher that has already exited. --print-address sends the address to
        // standard output, where it is read below.
        process_.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                                QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
        if (!process_.waitForStarted(5000)) {
            error_ = "dbus-daemon did not start";
            return;
        }
        // The wait is for a whole line, since a partial read would give a cut address. Short waits
        // of 100 ms let the five-second limit be checked again in between.
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < 5000) process_.waitForReadyRead(100);
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
        if (address_.isEmpty()) error_ = "dbus-daemon printed no address: " + process_.readAllStandardError().toStdString();
    }
    ~PrivateBus() {
        // Qt keeps named connections in a registry of the process, where they outlive the
        // QDBusConnection handles, so they are removed by name.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(1000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& error() const { return error_; }
    const QString& address() const { return address_; }
    // A new connection of its own to this bus.
    QDBusConnection connect(const QString& name) {
        // Qt returns the existing connection for a name already in use, so a separate connection
        // needs a name not used before in this process.
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    // Declared before process_ and therefore destroyed after it: the directory with the socket and
    // the configuration outlives the daemon.
    QTemporaryDir dir_;
    QProcess process_;
    QString address_;
    std::string error_;
    std::vector<QString> names_;
};

}  // namespace parlevo::testing
