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
    // The program ends: nothing can wait for an answer any more, so the
    // portal is asked to end its part (one that honours it leaves no file).
    while (!m_asked.empty()) Close(m_asked.begin());
}

void PortalScreenshot::Request(int timeoutMs)
{
    // A picture still on its way is given up for this one; its request
    // stays open, so that its file is removed when it comes.
    m_pending = true;
    m_current = ++m_serial;
    const int serial = m_current;
    m_timeout.start(std::max(timeoutMs, 0));
    if (!m_bus.isConnected()) {
        QTimer::singleShot(0, this, [this, serial] {
            if (m_pending && m_current == serial) Finish({});
        });
        return;
    }

    m_asked.push_back({serial, QString(), QDateTime::currentDateTimeUtc(), new QTimer(this)});
    Asked& asked = m_asked.back();
    asked.expiry->setSingleShot(true);
    connect(asked.expiry, &QTimer::timeout, this, [this, serial] {
        const auto it = Find(serial);
        if (it != m_asked.end()) Close(it);
    });
    asked.expiry->start(kLateAnswerMs);

    const QString token = QStringLiteral("velmora%1_%2").arg(serial).arg(QRandomGenerator::global()->generate());
    // The answer may come before the call returns: listen first.
    Listen(asked, RequestPath(m_bus, token));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    options.insert(QStringLiteral("modal"), false);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
    call << QString() << options;
    // A portal started on demand may reply late; its answer still counts.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kLateAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        const auto it = Find(serial);
        if (it == m_asked.end()) return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            // No portal on the bus, or one without the interface: no
            // request was made there.
            Forget(it);
            if (m_pending && m_current == serial) Finish({});
            return;
        }
        // An older portal names its request object differently.
        const QString path = reply.value().path();
        if (path != it->path) Listen(*it, path);
    });
}

std::list<PortalScreenshot::Asked>::iterator PortalScreenshot::Find(int serial)
{
    return std::find_if(m_asked.begin(), m_asked.end(), [serial](const Asked& a) { return a.serial == serial; });
}

void PortalScreenshot::Listen(Asked& asked, const QString& path)
{
    StopListening(asked);
    asked.path = path;
    m_bus.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                  SLOT(OnResponse(uint, QVariantMap)));
}

void PortalScreenshot::StopListening(const Asked& asked)
{
    if (asked.path.isEmpty()) return;
    m_bus.disconnect(kService, asked.path, kRequest, QStringLiteral("Response"), this,
                     SLOT(OnResponse(uint, QVariantMap)));
}

void PortalScreenshot::Close(std::list<Asked>::iterator it)
{
    if (!it->path.isEmpty())
        m_bus.send(QDBusMessage::createMethodCall(kService, it->path, kRequest, QStringLiteral("Close")));
    Forget(it);
}

void PortalScreenshot::Forget(std::list<Asked>::iterator it)
{
    StopListening(*it);
    delete it->expiry;
    m_asked.erase(it);
}

void PortalScreenshot::OnResponse(uint code, const QVariantMap& results)
{
    if (!calledFromDBus()) return;
    const QString path = message().path();
    const auto it = std::find_if(m_asked.begin(), m_asked.end(), [&](const Asked& a) { return a.path == path; });
    if (it == m_asked.end()) return;
    const bool wanted = m_pending && it->serial == m_current;
    const QDateTime askedAt = it->askedAt;
    // Answered: the portal has ended the request itself.
    Forget(it);
    const QString uri = code == 0 ? results.value(QStringLiteral("uri")).toString() : QString();
    if (!wanted) {
        // Too late to be shown; the file still goes.
        if (!uri.isEmpty()) TakeFile(uri, askedAt, false);
        return;
    }
    Finish(uri.isEmpty() ? QImage() : TakeFile(uri, askedAt, true));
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
    // Not closed: the late answer's file is still to be removed.
    Finish({});
}

QImage PortalScreenshot::TakeFile(const QString& uri, const QDateTime& askedAt, bool decode) const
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
    if (file.info.st_uid == ::getuid() && madeAt >= askedAt.toMSecsSinceEpoch() - 2000 &&
        ::lstat(name.constData(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == file.info.st_dev &&
        now.st_ino == file.info.st_ino)
        ::unlink(name.constData());
    if (!decode) return {};

    QBuffer buffer;
    buffer.setData(file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(m_allocationLimit);
    QImage picture;
    if (!reader.read(&picture)) return {};
    return picture;
}
