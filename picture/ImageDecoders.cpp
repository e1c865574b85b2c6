/*
 * Asks Qt which image formats it reads, looks up a MIME type, comment and suffix rank for each,
 * and leaves the grouping to GroupImageDecoders. An empty format list is reported as a failed
 * status with no decoders.
 */
#include "picture/ImageDecoders.h"

#include <QImageReader>
#include <QMimeDatabase>
#include <climits>

DecoderList ListImageDecoders()
{
    DecoderList list;
    const QList<QByteArray> names = QImageReader::supportedImageFormats();
    if (names.isEmpty()) {
        // Not even the built-in formats: Qt's picture reading is unusable.
        list.status = {kStatusFail, "画像を読み込めるデコーダーがありません。"};
        return list;
    }
    const QMimeDatabase db;
    const QList<QByteArray> mimeNames = QImageReader::supportedMimeTypes();
    std::vector<ImageFormat> formats;
    for (const QByteArray& name : names) {
        ImageFormat f;
        f.name = name.toLower().toStdString();
        // Sorts a format behind the suffixes its MIME type lists, unless a rank is found below.
        f.suffixRank = INT_MAX;
        for (const QByteArray& mimeName : mimeNames) {
            if (!QImageReader::imageFormatsForMimeType(mimeName).contains(name)) continue;
            const QMimeType type = db.mimeTypeForName(QString::fromLatin1(mimeName));
            // The database resolves aliases to one canonical name, so formats reported under
            // different aliases of a type still share a group.
            f.mimeType = (type.isValid() ? type.name() : QString::fromLatin1(mimeName)).toStdString();
            if (type.isValid()) {
                f.mimeComment = type.comment().toStdString();
                const qsizetype rank = type.suffixes().indexOf(QString::fromLatin1(name.toLower()));
                if (rank >= 0) f.suffixRank = static_cast<int>(rank);
            }
            // The first MIME type that offers the format decides; with none, mimeType stays empty
            // and the format gets its own group.
            break;
        }
        formats.push_back(std::move(f));
    }
    list.decoders = GroupImageDecoders(formats);
    return list;
}

QStringList NameFiltersOf(const std::vector<FilterEntry>& entries)
{
    QStringList filters;
    for (const FilterEntry& e : entries) filters << QString::fromStdString(e.name);
    return filters;
}
