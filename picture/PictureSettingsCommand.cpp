#include "picture/PictureSettingsCommand.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <new>

#include "platform/SettingsStore.h"
#include "picture/CPicFile.h"

namespace {

void ShowFailure(QWidget* parent, const char* operation, const PictureStatus& status)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QString::fromStdString(StatusMessage(operation, status)), QMessageBox::Ok, parent);
    box.exec();
}

PictureStatus ReaderFailure(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError: return {kStatusFail, "The file cannot be opened."};
    case QImageReader::DeviceError: return {kStatusFail, "The file cannot be read."};
    case QImageReader::UnsupportedFormatError:
        return {kStatusFail, "The file is not a picture in a format that can be read."};
    case QImageReader::InvalidDataError:
        return {kStatusFail, "The picture's data is damaged or incomplete."};
    default: return {kStatusFail, "The picture cannot be decoded."};
    }
}

const PictureStatus kNoMemory{kStatusOutOfMemory, "There is not enough memory to decode the picture."};

}  // namespace

PictureStatus LoadPicture(const QString& path, QImage& image)
{
    image = QImage();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {kStatusFail, "The file cannot be opened."};
    try {
        QImageReader reader(path);
        // The content decides, not the name: a picture with a wrong suffix
        // still loads.
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        const qint64 limit = static_cast<qint64>(QImageReader::allocationLimit()) * 1024 * 1024;
        if (limit > 0 && size.isValid() && static_cast<qint64>(size.width()) * size.height() * 4 > limit)
            return kNoMemory;
        QImage decoded;
        if (!reader.read(&decoded)) return ReaderFailure(reader.error());
        // Drawn as a plain copy: no transparency, 32 bits per pixel.
        QImage converted = decoded.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull()) return kNoMemory;
        image = std::move(converted);
        return {};
    } catch (const std::bad_alloc&) {
        image = QImage();
        return kNoMemory;
    }
}

bool RunPictureSettings(QWidget* parent, Profile& profile, QImage& image, uint32_t& filterIndex)
{
    return RunPictureSettings(parent, profile, image, filterIndex, ListImageDecoders);
}

bool RunPictureSettings(QWidget* parent, Profile& profile, QImage& image, uint32_t& filterIndex,
                        const std::function<DecoderList()>& listDecoders)
{
    const DecoderList list = listDecoders();
    if (list.status.Failed()) {
        ShowFailure(parent, "GetExporterFilter failed:", list.status);
        return false;
    }
    CPicFile dlg(profile, BuildPictureFilter(list.decoders), parent);
    dlg.SetFilterIndex(filterIndex);
    if (dlg.DoModal() != QDialog::Accepted) return false;

    filterIndex = dlg.GetFilterIndex();
    // The previous picture is gone from here on, whether the new one loads
    // or not.
    image = QImage();
    const QString path = dlg.GetPathName();
    const PictureStatus status = LoadPicture(path, image);
    if (status.Failed()) {
        ShowFailure(parent, "Load image failed:", status);
        return true;
    }
    profile.WriteProfileString(Setting::kReading, Setting::kPicture, path.toStdString());
    return true;
}
