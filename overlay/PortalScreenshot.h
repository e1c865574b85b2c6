#pragma once
// A picture of the desktop from the desktop portal's Screenshot interface,
// the way to one on a Wayland session, where a program cannot read the
// screen itself. The request never asks the user and never blocks: the
// answer comes as a signal, or a null picture when the portal is missing,
// refuses, fails or does not answer in time.
#include <QDBusConnection>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

class PortalScreenshot : public QObject {
    Q_OBJECT
public:
    // The portal on the given bus (the session bus in the program).
    explicit PortalScreenshot(const QDBusConnection& bus, QObject* parent = nullptr);
    ~PortalScreenshot() override;

    // Asks for a picture of the whole desktop. Finished follows once, never
    // inside this call: with the picture, or a null one after timeoutMs at
    // the latest. A request while one is pending is ignored.
    void Request(int timeoutMs);
    bool IsPending() const { return m_pending; }

    // The portal's file is decoded only while its picture needs no more
    // than this many megabytes.
    void SetAllocationLimit(int megabytes) { m_allocationLimit = megabytes; }

signals:
    void Finished(const QImage& picture);

private slots:
    void OnResponse(uint code, const QVariantMap& results);

private:
    void Listen(const QString& path);
    void StopListening();
    void Finish(const QImage& picture);
    void GiveUp();
    // Reads the picture the portal saved and removes the file when the
    // portal made it for this request.
    QImage TakeFile(const QString& uri) const;

    QDBusConnection m_bus;
    QTimer m_timeout;
    QString m_requestPath;
    QDateTime m_askedAt;
    bool m_pending = false;
    int m_serial = 0;
    int m_allocationLimit = 512;
};
