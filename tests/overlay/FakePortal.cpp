/*
 * Starts a dbus-daemon for the test and answers Screenshot calls on it. PrivateBus writes the
 * daemon's configuration, reads the address it prints and opens named connections to it.
 * FakePortal takes the portal's name on one of these, replies to each call with a request path and
 * sends the outcome apart from that, as a Response signal on the path. The bus must outlive the
 * portal, whose destructor still unregisters there.
 */
#include "overlay/FakePortal.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

}  // namespace

PrivateBus::PrivateBus()
{
    if (!m_dir.isValid()) return;
    // Nothing but the test's own peers: no service files, so no real portal
    // is ever started on this bus.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>\n")
                   .arg(m_dir.path())
                   .toUtf8());
    file.close();
    // Without forking, the daemon stays this QProcess's child, which the destructor can end; it
    // prints its address on standard output for the read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000)) return;
    // At most 100 waits of 50 ms, about five seconds, for a whole line rather than the first
    // bytes.
    for (int i = 0; i < 100 && !m_daemon.canReadLine(); ++i) m_daemon.waitForReadyRead(50);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Qt keeps connections by name for the whole process: a name left behind would hand this dead
    // bus to the next test that asks for "client".
    for (const QString& name : m_names) QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

QDBusConnection PrivateBus::Connect(const QString& name)
{
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

FakePortal::FakePortal(PrivateBus& bus) : m_connection(bus.Connect(QStringLiteral("fake-portal")))
{
    if (!m_connection.isConnected()) return;
    // The object is in place before the name is taken, so a caller that finds the name finds the
    // portal too. SubPath also brings in calls to the request objects below kPath, such as Close.
    m_serving = m_connection.registerVirtualObject(kPath, this, QDBusConnection::SubPath) &&
                m_connection.registerService(kService);
}

FakePortal::~FakePortal()
{
    if (!m_connection.isConnected()) return;
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath, QDBusConnection::UnregisterTree);
}

void FakePortal::SetBehaviour(Behaviour behaviour, int delayMs, bool answerBeforeReply)
{
    m_behaviour = std::move(behaviour);
    m_delayMs = delayMs;
    m_answerBeforeReply = answerBeforeReply;
}

QString FakePortal::introspect(const QString&) const { return {}; }

bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.path() == kPath && message.interface() == QStringLiteral("org.freedesktop.portal.Screenshot") &&
        message.member() == QStringLiteral("Screenshot")) {
        const QList<QVariant> args = message.arguments();
        QVariantMap options;
        if (args.size() >= 2) options = qdbus_cast<QVariantMap>(args.at(1));
        requests << options;
        // The request object is named after the caller and its token.
        QString sender = message.service();
        // Caller :1.42 with token t1 gets kPath/request/1_42/t1.
        if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("%1/request/%2/%3")
                                 .arg(kPath, sender, options.value(QStringLiteral("handle_token")).toString());
        handles << path;
        // Asked once, at the call, so a file the behaviour saves is there before the answer goes
        // out.
        const std::optional<Answer> answer = m_behaviour ? m_behaviour(path) : std::nullopt;
        // Sent first, the answer reaches the caller before the reply names the request path, so
        // the caller must already be listening on the path it worked out.
        if (answer && m_answerBeforeReply) Respond(path, *answer);
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        if (answer && !m_answerBeforeReply)
            QTimer::singleShot(m_delayMs, [this, path, a = *answer] { Respond(path, a); });
        return true;
    }
    if (message.path().startsWith(kPath + QStringLiteral("/request/")) &&
        message.member() == QStringLiteral("Close")) {
        closed << message.path();
        connection.send(message.createReply());
        return true;
    }
    return false;
}

void FakePortal::Respond(const QString& path, const Answer& answer)
{
    // Looked up when the answer is due, so a Close that arrives during the delay still silences
    // it.
    if (m_onClose == OnClose::DropsAnswer && closed.contains(path)) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << answer.code << answer.results;
    m_connection.send(signal);
}
