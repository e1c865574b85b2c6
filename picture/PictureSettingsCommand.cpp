/*
 * Takes a picture choice from the decoder list to the stored setting. The short overload hands
 * ListImageDecoders to the long one, which builds the dialog's filter from the list and, after OK,
 * loads the chosen file into the caller's image. A failed list or load is reported in a message
 * box.
 */
#include "picture/PictureSettingsCommand.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/SettingsStore.h"
#include "picture/PictureDialog.h"

namespace {

void ShowFailure(QWidget* parent, const char* operation, const PictureStatus& status)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QString::fromStdString(StatusMessage(operation, status)), QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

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
    PictureDialog dlg(profile, BuildPictureFilter(list.decoders), parent);
    dlg.SetFilterIndex(filterIndex);
    if (dlg.DoModal() != QDialog::Accepted) return false;

    // Kept even if the load below fails; a cancelled dialog leaves it and the image untouched.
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
    // Written only after a successful load, so a file that failed never becomes the picture the
    // dialog starts on next time.
    profile.WriteProfileString(Setting::kReading, Setting::kPicture, path.toStdString());
    return true;
}
