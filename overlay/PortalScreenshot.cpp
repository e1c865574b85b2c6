#include "overlay/PortalScreenshot.h"

#include <QBuffer>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImageReader>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// The largest file taken for a picture of the desktop.
constexpr qint64 kMaxFileBytes = qint64(512) << 20;

// The request object the portal makes for a token: the caller's unique
// name without its colon and with underscores for dots.
QString RequestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
}

struct FileBytes {
    QByteArray bytes;
    struct stat info {};
    bool ok = false;
};

// A regular file read whole without blocking on it (a FIFO or a device in
// its place is refused) and without following a link in its last part.
FileBytes ReadRegularFile(const QString& path)
{
    FileBytes file;
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return file;
    if (::fstat(fd, &file.info) == 0 && S_ISREG(file.info.st_mode) && file.info.st_size <= kMaxFileBytes) {
        file.bytes.resize(static_cast<qsizetype>(file.info.st_size));
        qsizetype got = 0;
        while (got < file.bytes.size()) {
            const ssize_t n = ::read(fd, file.bytes.data() + got, static_cast<size_t>(file.bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        file.bytes.resize(got);
        file.ok = got == file.info.st_size;
    }
    ::close(fd);
    return file;
}

}  // namespace

PortalScreenshot::PortalScreenshot(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &PortalScreenshot::GiveUp);
}

PortalScreenshot::~PortalScreenshot()
{
    if (m_pending) {
        // Ends the portal's part too, so it leaves no file behind.
        m_bus.send(QDBusMessage::createMethodCall(kService, m_requestPath, kRequest, QStringLiteral("Close")));
    }
    StopListening();
}

void PortalScreenshot::Request(int timeoutMs)
{
    if (m_pending) return;
    StopListening();
    m_pending = true;
    m_askedAt = QDateTime::currentDateTimeUtc();
    m_timeout.start(std::max(timeoutMs, 0));
    if (!m_bus.isConnected()) {
        QTimer::singleShot(0, this, [this] { Finish({}); });
        return;
    }

    const QString token = QStringLiteral("velmora%1_%2").arg(++m_serial).arg(QRandomGenerator::global()->generate());
    // The answer may come before the call returns: listen first.
    Listen(RequestPath(m_bus, token));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    options.insert(QStringLiteral("modal"), false);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
    call << QString() << options;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, std::max(timeoutMs, 1)), this);
    const int serial = m_serial;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (!m_pending || serial != m_serial) return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            // No portal on the bus, or one without the interface.
            Finish({});
            return;
        }
        // An older portal names its request object differently.
        const QString path = reply.value().path();
        if (path != m_requestPath) Listen(path);
    });
}

void PortalScreenshot::Listen(const QString& path)
{
    StopListening();
    m_requestPath = path;
    m_bus.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                  SLOT(OnResponse(uint, QVariantMap)));
}

void PortalScreenshot::StopListening()
{
    if (m_requestPath.isEmpty()) return;
    m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                     SLOT(OnResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void PortalScreenshot::OnResponse(uint code, const QVariantMap& results)
{
    const QString uri = code == 0 ? results.value(QStringLiteral("uri")).toString() : QString();
    if (!m_pending) {
        // Too late to be shown; the file still goes.
        if (!uri.isEmpty()) TakeFile(uri);
        return;
    }
    Finish(uri.isEmpty() ? QImage() : TakeFile(uri));
}

void PortalScreenshot::Finish(const QImage& picture)
{
    if (!m_pending) return;
    m_pending = false;
    m_timeout.stop();
    emit Finished(picture);
}

void PortalScreenshot::GiveUp()
{
    if (!m_pending) return;
    // The portal is asked to end the request; a late answer's file is
    // still removed, since the listening goes on until the next request.
    if (!m_requestPath.isEmpty())
        m_bus.send(QDBusMessage::createMethodCall(kService, m_requestPath, kRequest, QStringLiteral("Close")));
    Finish({});
}

QImage PortalScreenshot::TakeFile(const QString& uri) const
{
    const QUrl url(uri);
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    const FileBytes file = ReadRegularFile(path);
    if (!file.ok) return {};

    // Only a file the portal made for this request is removed: the user's
    // own, older, pictures stay whatever the answer names.
    const qint64 madeAt = qint64(file.info.st_mtim.tv_sec) * 1000 + file.info.st_mtim.tv_nsec / 1000000;
    struct stat now {};
    const QByteArray name = path.toLocal8Bit();
    if (file.info.st_uid == ::getuid() && madeAt >= m_askedAt.toMSecsSinceEpoch() - 2000 &&
        ::lstat(name.constData(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == file.info.st_dev &&
        now.st_ino == file.info.st_ino)
        ::unlink(name.constData());

    QBuffer buffer;
    buffer.setData(file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(m_allocationLimit);
    QImage picture;
    if (!reader.read(&picture)) return {};
    return picture;
}
