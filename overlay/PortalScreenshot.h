#pragma once
// A picture of the desktop from the desktop portal's Screenshot interface,
// the way to one on a Wayland session, where a program cannot read the
// screen itself. The request never asks the user and never blocks: the
// answer comes as a signal, or a null picture when the portal is missing,
// refuses, fails or does not answer in time.
//
// A request given up is not closed: the desktop's portal drops a closed
// request's answer, while the part of it that takes the picture may go on
// and save its file all the same, where nobody would remove it. So the
// request stays open, and its late answer's file is removed when it comes.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <list>

class PortalScreenshot : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // The portal on the given bus (the session bus in the program).
    explicit PortalScreenshot(const QDBusConnection& bus, QObject* parent = nullptr);
    ~PortalScreenshot() override;

    // Asks for a picture of the whole desktop. Finished follows once, never
    // inside this call: with the picture, or a null one after timeoutMs at
    // the latest. A request still pending is given up for the new one: it
    // gets no Finished, and its answer's file is removed when it comes.
    void Request(int timeoutMs);
    bool IsPending() const { return m_pending; }

    // How long a request given up is kept open for its late answer; then
    // it is closed.
    static constexpr int kLateAnswerMs = 120000;

    // The portal's file is decoded only while its picture needs no more
    // than this many megabytes.
    void SetAllocationLimit(int megabytes) { m_allocationLimit = megabytes; }

signals:
    void Finished(const QImage& picture);

private slots:
    void OnResponse(uint code, const QVariantMap& results);

private:
    // One request to the portal, open until it is answered.
    struct Asked {
        int serial = 0;
        QString path;       // the portal's request object, listened to
        QDateTime askedAt;  // files older than this are not its own
        QTimer* expiry = nullptr;
    };

    void Listen(Asked& asked, const QString& path);
    void StopListening(const Asked& asked);
    // Closes the request at the portal and forgets it.
    void Close(std::list<Asked>::iterator it);
    void Forget(std::list<Asked>::iterator it);
    std::list<Asked>::iterator Find(int serial);
    void Finish(const QImage& picture);
    void GiveUp();
    // Reads the picture the portal saved (when decode is set) and removes
    // the file when the portal made it for the request asked at askedAt.
    QImage TakeFile(const QString& uri, const QDateTime& askedAt, bool decode) const;

    QDBusConnection m_bus;
    QTimer m_timeout;
    std::list<Asked> m_asked;
    // The request whose picture is waited for, while m_pending.
    int m_current = 0;
    bool m_pending = false;
    int m_serial = 0;
    int m_allocationLimit = 512;
};
