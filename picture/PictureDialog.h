#pragma once
// The picture settings dialog: the open-file dialog with the picture panel
// beside its standard controls. The panel shows the selected picture's path,
// a crop-to-fill preview and its size. The dialog changes nothing itself:
// the caller reads the chosen path and the filter entry after OK.
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Profile.h"
#include "picture/DecoderFilter.h"

// A one-line path that gives way in the middle when it does not fit.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void SetPath(const QString& path);
    QString Path() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString m_path;
    bool m_hasPath = false;
};

// A black frame with the preview inside it.
class PreviewFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The area inside the frame, where the preview goes.
    QRect Inside() const { return rect().adjusted(1, 1, -1, -1); }
    void SetPreview(const QImage& preview);
    const QImage& Preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_preview;
};

class PictureDialog : public QFileDialog {
    Q_OBJECT
public:
    // filter: the picture filter, entries separated by "|".
    PictureDialog(Profile& profile, const std::string& filter, QWidget* parent = nullptr);

    // The entry the dialog starts on: 0 for the first, else from 1.
    void SetFilterIndex(uint32_t index);
    int DoModal() { return exec(); }
    // After OK: the chosen file's full path and the entry in use, from 1.
    QString GetPathName() const;
    uint32_t GetFilterIndex() const;

    // The preview picture (decoded at the preview's size), the picture's
    // own size, and the path it was last loaded from.
    QImage m_image;
    QSize m_imageSize;
    QString m_strPath;

private:
    void AddPicturePanel();
    void OpenOnCurrentPicture();
    void OnFileNameChange(const QString& path);
    void LoadPreview();
    void UpdatePreview();

    QStringList m_nameFilters;
    PreviewFrame* m_preview = nullptr;
    QLabel* m_heightLabel = nullptr;
    QLabel* m_widthLabel = nullptr;
    PathLabel* m_fileName = nullptr;
};
