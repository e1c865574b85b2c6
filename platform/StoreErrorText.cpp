/*
 * Turns a storage error into one Japanese sentence for display, choosing it by the error's kind
 * and filling in the path, the link reason or the detail where the sentence has a place for it.
 */
#include "platform/StoreErrorText.h"

#include <QDir>

QString StoreErrorPath(const StoreError& error)
{
    return QDir::toNativeSeparators(QString::fromStdString(error.path));
}

namespace {

// Each reason is a clause without a full stop, because the RefusedLink sentence continues straight
// after it with "ため".
QString LinkReason(StoreError::Link link)
{
    using L = StoreError::Link;
    switch (link) {
    case L::Dangling: return QStringLiteral("その先に何もない");
    case L::NotRegular: return QStringLiteral("その先が普通のファイルでもフォルダーでもない");
    case L::OtherOwner: return QStringLiteral("リンクかその先がほかのユーザーのものである");
    case L::OutsideHome: return QStringLiteral("その先がホームフォルダーの外にある");
    case L::None: break;
    }
    // Reached for None, so a refused link with no recorded cause still yields a complete sentence.
    return QStringLiteral("その先を確かめられない");
}

}  // namespace

QString StoreErrorText(const StoreError& error)
{
    using K = StoreError::Kind;
    const QString path = StoreErrorPath(error);
    switch (error.kind) {
    case K::None:
        return {};
    case K::Busy:
        return QStringLiteral("記録のファイルをほかの Velmora が使っているため、記録は使い終わるのを待って書き込みます。");
    case K::SetAside:
        return QStringLiteral("記録のファイルが壊れていたため「%1」として残し、新しい記録を始めました。").arg(path);
    case K::DamagedStuck:
        return QStringLiteral("記録のファイル（%1）が壊れていて、別の名前に移せないため、記録を残せません。").arg(path);
    case K::ReadOnly:
        return QStringLiteral("記録のファイル（%1）に書き込めないため、記録を残せません。").arg(path);
    case K::ReadOnlyKept:
        return QStringLiteral("記録のファイル（%1）に書き込めないため、これまでの記録は見られますが、新しい記録は残せません。")
            .arg(path);
    case K::DiskFull:
        return QStringLiteral("ディスクがいっぱいのため、これまでの記録は見られますが、新しい記録は残せません。");
    case K::FolderMissing:
        return QStringLiteral("記録を置くフォルダーを作れないため、記録を残せません。");
    case K::NotRegularFile:
        return QStringLiteral("記録のファイルの場所（%1）にあるのが普通のファイルではないため、記録を残せません。").arg(path);
    case K::RefusedLink:
        // Both values go in through one arg call, so a path that itself contains "%2" is not
        // mistaken for the reason's place.
        return QStringLiteral("記録のファイルの場所（%1）はほかの場所へのリンクで、%2ため、記録を残せません。")
            .arg(path, LinkReason(error.link));
    case K::DriverMissing:
        return QStringLiteral("SQLite のドライバーが見つからないため、記録を残せません。");
    case K::CannotOpen:
        return QStringLiteral("記録のファイル（%1）を開けないため、記録を残せません。").arg(path);
    case K::WriteFailed:
        // The inserted text here is the error's detail, not its path.
        return QStringLiteral("記録を書き込めませんでした（%1）。").arg(QString::fromStdString(error.detail));
    }
    // Reached only by a value outside the listed kinds; it reads as no error.
    return {};
}
