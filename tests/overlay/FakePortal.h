#pragma once
// A private session bus (a dbus-daemon of the test's own, with no services
// to start) and a small desktop portal on it whose Screenshot answers as the
// test tells it: with a picture file, a refusal, or nothing at all.
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>
#include <optional>

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool IsRunning() const { return !m_address.isEmpty(); }
    const QString& Address() const { return m_address; }
    // A new connection to the bus, under its own name.
    QDBusConnection Connect(const QString& name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

class FakePortal : public QDBusVirtualObject {
public:
    // What the portal does with a request: its answer's code and results
    // (the path of the request in hand), sent after delayMs; no answer at
    // all when answer is empty.
    struct Answer {
        uint code = 0;
        QVariantMap results;
    };
    using Behaviour = std::function<std::optional<Answer>(const QString& requestPath)>;

    // Takes the portal's name on the bus through its own connection.
    explicit FakePortal(PrivateBus& bus);
    ~FakePortal() override;
    bool IsServing() const { return m_serving; }

    void SetBehaviour(Behaviour behaviour, int delayMs = 20, bool answerBeforeReply = false);

    // What a Close from the caller does. The desktop's portal drops the
    // request there and sends no answer, though the part that takes the
    // picture may go on and save its file all the same (DropsAnswer); a
    // simpler one answers anyway (Answers).
    enum class OnClose { Answers, DropsAnswer };
    void SetCloseBehaviour(OnClose onClose) { m_onClose = onClose; }

    // What the portal saw.
    QList<QVariantMap> requests;  // the options of each Screenshot call
    QStringList handles;          // the request object of each
    QStringList closed;           // the request objects closed by the caller

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void Respond(const QString& path, const Answer& answer);

    QDBusConnection m_connection;
    Behaviour m_behaviour;
    int m_delayMs = 20;
    bool m_answerBeforeReply = false;
    bool m_serving = false;
    OnClose m_onClose = OnClose::Answers;
};
