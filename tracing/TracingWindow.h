#pragma once
// The tracing window: one sheet of the sutra to trace with the pen or the
// mouse, its wish, date and name, and the commands around it (undo and
// redo, the eraser, clearing, zoom, finishing the sheet, the finished
// sheets, export and print). Every stroke is in the practice database the
// moment the pen lifts; the sheet being written comes back as it was
// whenever the window opens.
#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>

#include "tracing/ExportDialog.h"
#include "tracing/ModelGlyphs.h"
#include "tracing/SheetRenderer.h"
#include "tracing/SheetStore.h"
#include "tracing/SheetView.h"
#include "tracing/TracingSheet.h"

class PracticeDatabase;
class QAction;
class QLabel;
class QLineEdit;

class TracingWindow : public QMainWindow {
    Q_OBJECT
public:
    // databasePath: the practice database (the user's own by default),
    // opened by the window itself.
    explicit TracingWindow(const QString& databasePath = QString(), QWidget* parent = nullptr);
    // The practice database the program has open already, so that the
    // record and the sheets go through one connection (a file found damaged
    // and set aside by either is left by both); it outlives the window.
    explicit TracingWindow(PracticeDatabase& database, QWidget* parent = nullptr);
    ~TracingWindow() override;

    SheetView& View() { return *m_view; }
    // The sheet shown: the one being written, or a finished one looked at.
    TracingSheet& ShownSheet() { return m_showingFinished ? m_finished : m_current; }
    qint64 ShownSheetId() const { return m_showingFinished ? m_finishedId : m_currentId; }
    qint64 CurrentSheetId() const { return m_currentId; }
    bool ShowingFinished() const { return m_showingFinished; }
    // Null when the database cannot be used (the sheet then lives in memory).
    SheetStore* Store() { return m_store.get(); }
    const ModelGlyphs& Models() const { return m_models; }

    // The window's commands by name: undo, redo, eraser, clear, finish,
    // finished, back, export, print, zoomIn, zoomOut, fit, actualSize, close.
    QAction* Action(const QString& name) const;
    QLineEdit* WishEdit() const { return m_wish; }
    QLineEdit* DateEdit() const { return m_date; }
    QLineEdit* NameEdit() const { return m_name; }
    // The storage warning shown in the status bar; empty when all is well.
    QString StorageWarning() const;
    // Strokes on the sheet being written that the file does not hold yet.
    bool HasUnsavedStrokes() const;
    // Tries again to store what waits (the window does so by itself every
    // few seconds while something waits, not waiting for a lock then, and
    // whenever it is shown or closed).
    void RetrySaving(bool waitForLock = true);
    // Tries once more to store what waits and asks the user whether to
    // close with strokes still unstored; true when the window may close.
    bool MayClose();

    void Undo();
    void Redo();
    // ask: whether to ask the user first (tests answer for them).
    bool ClearSheet(bool ask = true);
    bool FinishSheet(bool ask = true);
    void ShowFinishedSheets();
    bool OpenFinishedSheet(qint64 id);
    void BackToCurrentSheet();
    void ExportSheet(qint64 id = 0);
    void PrintSheet();
    // Writes sheet id (0: the one shown) to path without asking.
    bool ExportTo(const QString& path, ExportDialog::Format format, const ExportOptions& options, qint64 id = 0,
                  QString* error = nullptr);
    // Stores the fields now rather than after the short pause.
    void SaveFields();

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QAction* AddAction(const QString& name, const QString& text, const QKeySequence& key = {});
    void CreateMenus();
    void CreateToolBars();
    void OpenDatabase();
    void LoadCurrentSheet();
    void ShowCurrentSheet(qint64 id);
    void AttachSheet();
    void SheetFinishedElsewhere();
    void AfterStrokes();
    QString StrokesWaitReason() const;
    void FieldsEdited();
    SheetFields FieldsFromEdits() const;
    void ShowFields(const SheetFields& fields);
    void UpdateCommands();
    void UpdateTitle();
    void UpdateStatus();
    SheetScene SceneOf(qint64 id, TracingSheet& holder, SheetFields* fields);
    ExportOptions StoredExportOptions() const;
    void StoreExportOptions(const ExportOptions& options);
    static QString DateLineOf(const QDate& date);

    TracingWindow(const QString& databasePath, PracticeDatabase* shared, QWidget* parent);

    QString m_databasePath;
    ModelGlyphs m_models;
    SheetRenderer m_renderer;
    PracticeDatabase* m_sharedDb = nullptr;
    std::unique_ptr<PracticeDatabase> m_ownDb;
    PracticeDatabase* m_db = nullptr;
    std::unique_ptr<SheetStore> m_store;
    std::unique_ptr<SheetStrokeStorage> m_storage;

    TracingSheet m_current;
    qint64 m_currentId = 0;
    SheetFields m_currentFields;
    TracingSheet m_finished;
    qint64 m_finishedId = 0;
    SheetRecord m_finishedRecord;
    bool m_showingFinished = false;
    bool m_fieldsUnsaved = false;
    int m_unreadable = 0;

    SheetView* m_view = nullptr;
    QLineEdit* m_wish = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QLabel* m_storeLabel = nullptr;
    QTimer m_fieldsTimer;
    QTimer m_retryTimer;
    QString m_notice;  // said once about the last change, in the status bar
    std::map<QString, QAction*> m_actions;
};
