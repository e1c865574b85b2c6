/*
 * Shows one sheet at a time: the one being written (m_current, tied to the database through
 * m_storage) or a finished one to look at (m_finished, with no storage). The view's signal after a
 * change of strokes leads to a check for unsaved ones, while edits of the text fields are written
 * after a short delay. What cannot be stored stays in memory, and a repeating timer tries again
 * until strokes, fields and the sheet itself have their place in the database. The sheet holds a
 * plain pointer to its storage, so it is detached before that storage is replaced or destroyed.
 */
#include "tracing/TracingWindow.h"

#include <QAbstractPrintDialog>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThreadPool>
#include <QToolBar>
#include <set>

#include "platform/SettingsStore.h"
#include "platform/StoreErrorText.h"
#include "tracing/FinishedSheetsDialog.h"
#include "tracing/KanjiDate.h"
#include "store/PracticeDatabase.h"
#include "tracing/StrokeBlob.h"
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>  // malloc_trim
#endif

namespace {

// FieldsEdited starts the timer anew at every edit, so the fields are written 0.4 s after the last
// one and not once per letter.
constexpr int kFieldsSaveDelayMs = 400;
// How often what waits is tried again: a lock held by another program
// passes within seconds as a rule.
constexpr int kRetryMs = 2000;
// After the painting threads were told to end.
constexpr int kTrimAgainMs = 500;

// Settings of the tracing window: a section of their own.
constexpr const char* kSection = "Tracing";
constexpr const char* kPaperKey = "Paper";        // 0 A4, 1 B4
constexpr const char* kLandscapeKey = "Landscape";
constexpr const char* kModelsKey = "ExportModels";

// The encoded bytes as a value that can be compared and kept in a set, which is how
// SheetFinishedElsewhere tells strokes apart. QByteArray copies them here, so the result outlives
// the local vector.
QByteArray BlobOf(const InkStroke& stroke)
{
    const std::vector<uint8_t> blob = StrokeBlob::Encode(stroke);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
}

}  // namespace

// With no shared database given, OpenDatabase makes one that this window owns.
TracingWindow::TracingWindow(const QString& databasePath, QWidget* parent)
    : TracingWindow(databasePath, nullptr, parent)
{
}

// The database is borrowed and must outlive the window, whose destructor may still save through
// it.
TracingWindow::TracingWindow(PracticeDatabase& database, QWidget* parent)
    : TracingWindow(database.Path(), &database, parent)
{
}

TracingWindow::TracingWindow(const QString& databasePath, PracticeDatabase* shared, QWidget* parent)
    : QMainWindow(parent), m_databasePath(databasePath.isEmpty() ? PracticeDatabase::DefaultPath() : databasePath),
      m_renderer(m_models), m_sharedDb(shared)
{
    setWindowFlag(Qt::Window);
    // Closing only hides the window: the object, with its sheet and undo history, stays for the
    // next opening.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("tracingWindow"));
    m_view = new SheetView(m_models, this);
    setCentralWidget(m_view);
    CreateMenus();
    CreateToolBars();
    // UpdateStatus writes to both labels without a null check, so they are made before the zoom
    // signal is connected and before anything else can call it.
    m_zoomLabel = new QLabel(this);
    m_storeLabel = new QLabel(this);
    m_storeLabel->setStyleSheet(QStringLiteral("color: #a02020;"));
    statusBar()->addWidget(m_storeLabel, 1);
    statusBar()->addPermanentWidget(m_zoomLabel);

    m_fieldsTimer.setSingleShot(true);
    m_fieldsTimer.setInterval(kFieldsSaveDelayMs);
    connect(&m_fieldsTimer, &QTimer::timeout, this, &TracingWindow::SaveFields);
    // Unlike the fields' timer this one repeats, until RetrySaving finds nothing left to store and
    // stops it.
    m_retryTimer.setInterval(kRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // Never under a stroke being drawn: a sheet found would replace it.
        if (!m_view->Drawing()) RetrySaving(/*waitForLock=*/false);
    });
    connect(m_view, &SheetView::StrokesChanged, this, &TracingWindow::AfterStrokes);
    connect(m_view, &SheetView::ZoomChanged, this, [this] { UpdateStatus(); });

    // The store has to be there before the sheet is loaded. Without one, LoadCurrentSheet shows an
    // empty sheet with id 0, which can still be written on.
    OpenDatabase();
    LoadCurrentSheet();

    // A generous window on any screen, the sheet fitted into it.
    QSize size(1100, 940);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableGeometry().size();
        // On a screen with 1024 by 768 available, the window becomes 921 by 691.
        size = size.boundedTo(QSize(avail.width() * 9 / 10, avail.height() * 9 / 10));
    }
    resize(size);
    UpdateCommands();
    UpdateTitle();
    UpdateStatus();
}

TracingWindow::~TracingWindow()
{
    // The fields lose their focus while the base class deletes them, after
    // this window's own members are gone: they must not call back into it.
    for (QLineEdit* edit : {m_wish, m_date, m_name})
        if (edit) edit->disconnect(this);
    // A last edit may still be waiting for its timer. It is saved here, in the destructor's body,
    // while the view and the labels that UpdateStatus uses still exist.
    if (m_fieldsUnsaved) SaveFields();
    if (m_storage) m_storage->Flush();
    // Detached while the storage is still alive, so that the sheet is not left with a pointer to a
    // deleted one, whichever member goes first.
    m_current.SetStorage(nullptr);
}

// Menus, tool bar and UpdateCommands find an action again by this name and so share one object. A
// name used twice would replace the first entry in the map.
QAction* TracingWindow::AddAction(const QString& name, const QString& text, const QKeySequence& key)
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    m_actions[name] = a;
    return a;
}

// Null for an unknown name. UpdateCommands uses the result without a check, so each name it asks
// for has to be registered in CreateMenus.
QAction* TracingWindow::Action(const QString& name) const
{
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

// Makes the actions that CreateToolBars then looks up by name, so it runs first. The view must
// exist already, as the zoom actions are connected straight to it.
void TracingWindow::CreateMenus()
{
    QMenu* sheet = menuBar()->addMenu(QStringLiteral("シート(&S)"));
    // Connected through a lambda because triggered carries a bool: passed on directly, the
    // unchecked state would arrive as ask = false and skip the question. The same holds for
    // clearing the sheet.
    connect(AddAction(QStringLiteral("finish"), QStringLiteral("完成(&C)...")), &QAction::triggered, this,
            [this] { FinishSheet(); });
    sheet->addAction(Action(QStringLiteral("finish")));
    connect(AddAction(QStringLiteral("finished"), QStringLiteral("完成したシート(&L)...")), &QAction::triggered, this,
            &TracingWindow::ShowFinishedSheets);
    sheet->addAction(Action(QStringLiteral("finished")));
    connect(AddAction(QStringLiteral("back"), QStringLiteral("書いているシートに戻る(&B)")), &QAction::triggered, this,
            &TracingWindow::BackToCurrentSheet);
    sheet->addAction(Action(QStringLiteral("back")));
    sheet->addSeparator();
    connect(AddAction(QStringLiteral("export"), QStringLiteral("書き出す(&E)..."), QKeySequence(Qt::CTRL | Qt::Key_E)),
            &QAction::triggered, this, [this] { ExportSheet(); });
    sheet->addAction(Action(QStringLiteral("export")));
    connect(AddAction(QStringLiteral("print"), QStringLiteral("印刷(&P)..."), QKeySequence::Print), &QAction::triggered,
            this, &TracingWindow::PrintSheet);
    sheet->addAction(Action(QStringLiteral("print")));
    sheet->addSeparator();
    connect(AddAction(QStringLiteral("close"), QStringLiteral("閉じる(&X)"), QKeySequence(Qt::CTRL | Qt::Key_W)),
            &QAction::triggered, this, &QWidget::close);
    sheet->addAction(Action(QStringLiteral("close")));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    connect(AddAction(QStringLiteral("undo"), QStringLiteral("元に戻す(&U)"), QKeySequence(Qt::CTRL | Qt::Key_Z)),
            &QAction::triggered, this, &TracingWindow::Undo);
    edit->addAction(Action(QStringLiteral("undo")));
    QAction* redo = AddAction(QStringLiteral("redo"), QStringLiteral("やり直す(&R)"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(redo, &QAction::triggered, this, &TracingWindow::Redo);
    edit->addAction(redo);
    edit->addSeparator();
    QAction* brush = AddAction(QStringLiteral("brush"), QStringLiteral("筆(&B)"), QKeySequence(Qt::Key_B));
    QAction* eraser = AddAction(QStringLiteral("eraser"), QStringLiteral("消しゴム(&E)"), QKeySequence(Qt::Key_E));
    brush->setCheckable(true);
    eraser->setCheckable(true);
    brush->setChecked(true);
    // The group is exclusive, so choosing the brush unchecks the eraser, and the eraser's toggled
    // signal alone tells the view of both changes.
    auto* tools = new QActionGroup(this);
    tools->addAction(brush);
    tools->addAction(eraser);
    connect(eraser, &QAction::toggled, this, [this](bool on) { m_view->SetEraser(on); });
    edit->addAction(brush);
    edit->addAction(eraser);
    edit->addSeparator();
    connect(AddAction(QStringLiteral("clear"), QStringLiteral("すべて消す(&A)...")), &QAction::triggered, this,
            [this] { ClearSheet(); });
    edit->addAction(Action(QStringLiteral("clear")));

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QAction* in = AddAction(QStringLiteral("zoomIn"), QStringLiteral("拡大(&I)"));
    // Plus shares a key with = on US keyboards and with ; on Japanese ones, so these shortcuts
    // zoom in without Shift.
    in->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                      QKeySequence(Qt::CTRL | Qt::Key_Semicolon)});
    connect(in, &QAction::triggered, m_view, &SheetView::ZoomIn);
    view->addAction(in);
    QAction* out = AddAction(QStringLiteral("zoomOut"), QStringLiteral("縮小(&O)"), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(out, &QAction::triggered, m_view, &SheetView::ZoomOut);
    view->addAction(out);
    connect(AddAction(QStringLiteral("fit"), QStringLiteral("ウィンドウに合わせる(&F)"), QKeySequence(Qt::CTRL | Qt::Key_0)),
            &QAction::triggered, m_view, &SheetView::FitToWindow);
    view->addAction(Action(QStringLiteral("fit")));
    connect(AddAction(QStringLiteral("actualSize"), QStringLiteral("100%(&1)"), QKeySequence(Qt::CTRL | Qt::Key_1)),
            &QAction::triggered, this, [this] { m_view->SetZoom(1.0); });
    view->addAction(Action(QStringLiteral("actualSize")));

    // Brought up to date as a menu opens too, so that its entries match the sheet at that moment.
    for (QMenu* menu : {sheet, edit, view}) connect(menu, &QMenu::aboutToShow, this, &TracingWindow::UpdateCommands);
}

// The buttons are the menus' own actions, so enabling or checking one shows in both places.
void TracingWindow::CreateToolBars()
{
    QToolBar* tools = addToolBar(QStringLiteral("tools"));
    tools->setObjectName(QStringLiteral("tools"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addAction(Action(QStringLiteral("brush")));
    tools->addAction(Action(QStringLiteral("eraser")));
    tools->addSeparator();
    tools->addAction(Action(QStringLiteral("undo")));
    tools->addAction(Action(QStringLiteral("redo")));
    tools->addSeparator();
    tools->addAction(Action(QStringLiteral("zoomOut")));
    tools->addAction(Action(QStringLiteral("zoomIn")));
    tools->addAction(Action(QStringLiteral("fit")));
    tools->addSeparator();
    tools->addAction(Action(QStringLiteral("finish")));

    // The fields on a row of their own, wide enough to read.
    addToolBarBreak();
    QToolBar* fields = addToolBar(QStringLiteral("fields"));
    fields->setObjectName(QStringLiteral("fields"));
    fields->setMovable(false);
    auto field = [&](const QString& label, const QString& placeholder, int width) {
        fields->addWidget(new QLabel(label, fields));
        auto* edit = new QLineEdit(fields);
        edit->setPlaceholderText(placeholder);
        edit->setMinimumWidth(width);
        edit->setMaxLength(60);
        fields->addWidget(edit);
        // textEdited comes from the user's typing and not from setText, so ShowFields can fill the
        // fields without marking them unsaved.
        connect(edit, &QLineEdit::textEdited, this, &TracingWindow::FieldsEdited);
        // Enter, or leaving the field, saves at once instead of waiting for the timer; without an
        // unsaved edit nothing is written.
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            if (m_fieldsUnsaved) SaveFields();
        });
        return edit;
    };
    m_wish = field(QStringLiteral(" 願意: "), QStringLiteral("為 家内安全"), 180);
    m_date = field(QStringLiteral(" 日付: "), QStringLiteral("完成の日が入ります"), 140);
    m_name = field(QStringLiteral(" 氏名: "), QString(), 140);
    m_wish->setObjectName(QStringLiteral("wish"));
    m_date->setObjectName(QStringLiteral("date"));
    m_name->setObjectName(QStringLiteral("name"));
}

void TracingWindow::OpenDatabase()
{
    if (m_sharedDb) {
        m_db = m_sharedDb;
    } else {
        m_ownDb = std::make_unique<PracticeDatabase>(m_databasePath);
        m_db = m_ownDb.get();
    }
    // When the database did not open, m_store stays null. The window works without it, and
    // RetrySaving makes the store once the database can be had.
    if (m_db->IsOpen()) m_store = std::make_unique<SheetStore>(*m_db);
}

// Id 0 means that there is no sheet to store on, whether the store is missing or could not give
// one.
void TracingWindow::LoadCurrentSheet() { ShowCurrentSheet(m_store ? m_store->CurrentSheet() : 0); }

void TracingWindow::ShowCurrentSheet(qint64 id)
{
    // Detached first, as the next line deletes the storage the sheet points to.
    m_current.SetStorage(nullptr);
    m_storage.reset();
    m_unreadable = 0;
    m_currentId = id;
    if (m_currentId) {
        const LoadedStrokes loaded = m_store->LoadStrokes(m_currentId);
        m_unreadable = loaded.unreadable;
        m_current.Load(loaded.strokes, loaded.nextOrder);
        const std::optional<SheetRecord> record = m_store->Sheet(m_currentId);
        m_currentFields = record ? SheetFields{record->wish, record->dateLine, record->name} : SheetFields{};
        // Attached once the stored strokes are in the sheet, so that only changes made from now on
        // go through it. It is given the same nextOrder as the sheet was.
        m_storage = std::make_unique<SheetStrokeStorage>(*m_store, m_currentId, loaded.nextOrder);
        m_current.SetStorage(m_storage.get());
    } else {
        m_current.Load({});
        m_currentFields = {};
    }
    // Set before ShowFields, which reads it to decide whether the fields can be edited.
    m_showingFinished = false;
    m_view->SetSheet(&m_current);
    m_view->SetWritable(true);
    ShowFields(m_currentFields);
}

SheetFields TracingWindow::FieldsFromEdits() const
{
    return {m_wish->text(), m_date->text(), m_name->text()};
}

void TracingWindow::ShowFields(const SheetFields& fields)
{
    m_wish->setText(fields.wish);
    m_date->setText(fields.date);
    m_name->setText(fields.name);
    const bool editable = !m_showingFinished;
    for (QLineEdit* e : {m_wish, m_date, m_name}) e->setReadOnly(!editable);
    m_view->SetFields(fields);
}

void TracingWindow::FieldsEdited()
{
    // The fields then show the finished sheet's texts, which must not be taken for those of the
    // sheet being written.
    if (m_showingFinished) return;
    m_currentFields = FieldsFromEdits();
    m_view->SetFields(m_currentFields);
    // The new text is on the sheet and in m_currentFields already; only the writing to the
    // database is put off.
    m_fieldsUnsaved = true;
    m_fieldsTimer.start();
}

void TracingWindow::SaveFields()
{
    m_fieldsTimer.stop();
    if (!m_fieldsUnsaved) return;
    bool closed = false;
    // The flag is cleared only by a write that succeeded. With no store, no sheet or a failed
    // write it stays set, and the retry timer brings the fields here again.
    if (m_store && m_currentId &&
        m_store->SaveFields(m_currentId, m_currentFields.wish, m_currentFields.name, m_currentFields.date, &closed))
        m_fieldsUnsaved = false;
    if (m_fieldsUnsaved && !m_retryTimer.isActive()) m_retryTimer.start();
    UpdateStatus();
    // Put off until control is back in the event loop: FinishSheet, OpenFinishedSheet and
    // AttachSheet call this in the middle of their own work on the sheet, which must not be
    // exchanged under them.
    if (closed && !m_showingFinished) QTimer::singleShot(0, this, &TracingWindow::SheetFinishedElsewhere);
}

void TracingWindow::AfterStrokes()
{
    // A notice that the sheet was exchanged stays in the status bar until the strokes change
    // again.
    m_notice.clear();
    if (m_storage && m_storage->SheetClosed() && !m_showingFinished) {
        // Not from inside the pen's event: the sheet is changed under the view.
        QTimer::singleShot(0, this, &TracingWindow::SheetFinishedElsewhere);
    } else if (HasUnsavedStrokes() && !m_retryTimer.isActive()) {
        m_retryTimer.start();
    }
    UpdateCommands();
    UpdateStatus();
}

// Asks about the sheet being written even while a finished one is shown. Without a storage
// everything drawn counts as unsaved, and an empty sheet has nothing to lose.
bool TracingWindow::HasUnsavedStrokes() const
{
    if (!m_storage) return !m_current.IsEmpty();
    return m_storage->HasPending();
}

void TracingWindow::RetrySaving(bool waitForLock)
{
    // A database that could not be opened earlier is tried again here, so that the window can
    // start storing without being made anew.
    if (!m_store && m_db && (m_db->IsOpen() || m_db->Reopen())) m_store = std::make_unique<SheetStore>(*m_db);
    auto retry = [this] {
        // The sheet comes first: without an id neither the strokes nor the fields have a place to
        // go.
        if (!m_currentId) AttachSheet();
        if (m_storage && m_storage->HasPending()) {
            m_current.StoreWaiting();
            // Storing can give strokes new order numbers, after which the list is sorted again.
            // Strokes anywhere on the sheet may have changed places, so no single box would do.
            m_view->RepaintAll();
        }
        if (m_fieldsUnsaved) SaveFields();
    };
    // With no store there is nothing to try. The sheet id is then 0 as well, so the timer is not
    // stopped below.
    if (!m_store) {
    } else if (waitForLock) {
        retry();
    } else {
        // A retry from the timer does not wait for a lock, as the window would otherwise stand
        // still again and again while another program holds the file.
        m_store->WithoutWaiting(retry);
    }
    if (m_storage && m_storage->SheetClosed() && !m_showingFinished) SheetFinishedElsewhere();
    // Id 0 keeps a running timer going even when nothing is drawn, because a sheet has still to be
    // found.
    if (!HasUnsavedStrokes() && !m_fieldsUnsaved && m_currentId) m_retryTimer.stop();
    UpdateCommands();
    UpdateStatus();
}

void TracingWindow::AttachSheet()
{
    // The sheet could not be had when the window opened: the strokes written
    // meanwhile go onto it now, after any it held already.
    const qint64 id = m_store->CurrentSheet();
    if (!id) return;
    // Strokes, fields and flags are copied out first, because ShowCurrentSheet loads the stored
    // sheet over them and turns the view back to it.
    std::vector<InkStroke> drawn;
    for (const SheetStroke& s : m_current.Strokes()) drawn.push_back(s.stroke);
    const SheetFields edited = m_currentFields;
    const bool fieldsEdited = m_fieldsUnsaved;
    const bool showingFinished = m_showingFinished;
    ShowCurrentSheet(id);
    // Each stroke gets a number after those loaded: with 3 on the stored sheet, 2 drawn here come
    // fourth and fifth at the earliest. Each becomes an undo step of its own, as Load has dropped
    // the earlier history.
    for (const InkStroke& s : drawn) m_current.Add(s);
    // What was typed here wins over the stored texts; fields nobody touched keep what the database
    // held.
    if (fieldsEdited) {
        m_currentFields = edited;
        m_fieldsUnsaved = true;
        SaveFields();
    }
    // ShowCurrentSheet has put the sheet being written into the view, so the finished one the user
    // was looking at is brought back. Its strokes and record were not touched.
    if (showingFinished) {
        m_showingFinished = true;
        m_view->SetSheet(&m_finished);
        m_view->SetWritable(false);
        ShowFields({m_finishedRecord.wish, m_finishedRecord.dateLine, m_finishedRecord.name});
    } else {
        ShowFields(m_currentFields);
    }
}

void TracingWindow::SheetFinishedElsewhere()
{
    if (!m_storage || !m_store) return;
    // The strokes shown that the finished sheet does not hold were written
    // here after it was finished: they go onto the sheet now being written,
    // where an undo takes them off again.
    std::set<QByteArray> stored;
    // Compared by their bytes and not by order number, which the storage may have changed. Read
    // before LoadCurrentSheet, while m_currentId still names the old sheet.
    for (const NumberedStroke& s : m_store->LoadStrokes(m_currentId).strokes) stored.insert(BlobOf(s.stroke));
    std::vector<InkStroke> unsaved;
    // Of ten strokes shown, eight of them stored, the other two are carried over and counted in
    // the notice. They are copied, since LoadCurrentSheet replaces the list.
    for (const SheetStroke& s : m_current.Strokes())
        if (!stored.count(BlobOf(s.stroke))) unsaved.push_back(s.stroke);
    LoadCurrentSheet();
    for (const InkStroke& s : unsaved) m_current.Add(s);
    m_view->RepaintAll();
    m_notice = unsaved.empty()
                   ? QStringLiteral("このシートはほかの Velmora で完成にされたか消されたため、書いているシートに移りました。")
                   : QStringLiteral("このシートはほかの Velmora で完成にされたか消されたため、そのあとに書いた %1 画は"
                                    "書いているシートに移しました（「元に戻す」で消せます）。")
                         .arg(unsaved.size());
    if (HasUnsavedStrokes() && !m_retryTimer.isActive()) m_retryTimer.start();
    UpdateCommands();
    UpdateTitle();
    UpdateStatus();
}

// A finished sheet has no history, as Load clears it, so there this changes nothing even if
// called.
void TracingWindow::Undo()
{
    m_view->Repaint(ShownSheet().Undo());
    UpdateCommands();
    UpdateStatus();
}

void TracingWindow::Redo()
{
    m_view->Repaint(ShownSheet().Redo());
    UpdateCommands();
    UpdateStatus();
}

// True only when the strokes were cleared; false for an empty or finished sheet or a refusal. The
// clearing is one undo step, which is what lets the question promise a way back.
bool TracingWindow::ClearSheet(bool ask)
{
    if (m_showingFinished || m_current.IsEmpty()) return false;
    if (ask && QMessageBox::question(this, QStringLiteral("すべて消す"),
                                     QStringLiteral("このシートの画をすべて消しますか？（「元に戻す」で戻せます）"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    m_view->Repaint(m_current.Clear());
    UpdateCommands();
    UpdateStatus();
    return true;
}

QString TracingWindow::DateLineOf(const QDate& date)
{
    return QString::fromStdU16String(KanjiDate(date.year(), date.month(), date.day()));
}

bool TracingWindow::FinishSheet(bool ask)
{
    if (m_showingFinished || m_current.IsEmpty() || !m_store || !m_currentId) return false;
    if (ask && QMessageBox::question(this, QStringLiteral("完成"),
                                     QStringLiteral("このシートを完成にして、新しいシートを始めますか？"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return false;
    // Strokes still waiting are stored before the sheet is closed, as later ones are not added to
    // a finished sheet.
    if (m_storage && !m_current.StoreWaiting()) {
        if (m_storage->SheetClosed()) {
            // The sheet is finished already, so there is nothing left to finish here: unsaved
            // strokes move on to the sheet now being written.
            SheetFinishedElsewhere();
            return false;
        }
        QMessageBox::warning(this, QStringLiteral("完成"),
                             QStringLiteral("まだ保存できていない画があるため、完成にできません。%1").arg(StrokesWaitReason()));
        return false;
    }
    QString dateLine = m_currentFields.date.trimmed();
    // A date typed by the user stands; a field that is empty or holds only blanks gets today's.
    if (dateLine.isEmpty()) dateLine = DateLineOf(QDate::currentDate());
    m_currentFields.date = dateLine;
    // SaveFields does nothing without this flag, and the date may just have been filled in without
    // any edit.
    m_fieldsUnsaved = true;
    SaveFields();
    // The returned id only tells success from failure, 0 being failure; LoadCurrentSheet then asks
    // the store for the sheet to write on.
    const qint64 fresh = m_store->Finish(m_currentId, dateLine);
    if (!fresh) {
        QMessageBox::warning(this, QStringLiteral("完成"),
                             QStringLiteral("シートを完成にできませんでした。%1").arg(StoreErrorText(m_store->Error())));
        return false;
    }
    LoadCurrentSheet();
    statusBar()->showMessage(QStringLiteral("シートを完成にしました（%1）。新しいシートです。").arg(dateLine), 8000);
    UpdateCommands();
    UpdateTitle();
    UpdateStatus();
    return true;
}

void TracingWindow::ShowFinishedSheets()
{
    if (!m_store) return;
    // The dialog runs until it is closed, and its callbacks can open or export sheets through this
    // window meanwhile.
    FinishedSheetsDialog dialog(
        *m_store, [this](qint64 id) { OpenFinishedSheet(id); }, [this](qint64 id) { ExportSheet(id); }, this);
    dialog.exec();
    // The sheet looked at may have been deleted meanwhile.
    if (m_showingFinished && !m_store->Sheet(m_finishedId)) BackToCurrentSheet();
}

bool TracingWindow::OpenFinishedSheet(qint64 id)
{
    if (!m_store) return false;
    const std::optional<SheetRecord> record = m_store->Sheet(id);
    // A record without a finishing time is a sheet still being written, which is not to be shown
    // here as a read-only copy.
    if (!record || record->finishedAt.isEmpty()) return false;
    const LoadedStrokes loaded = m_store->LoadStrokes(id);
    // Everything that can fail comes before the first change, so a refusal leaves the window as it
    // was.
    if (!loaded.ok) return false;
    if (m_fieldsUnsaved) SaveFields();
    // With no storage attached, nothing done to this sheet in memory reaches the database.
    m_finished.SetStorage(nullptr);
    m_finished.Load(loaded.strokes, loaded.nextOrder);
    m_finishedId = id;
    // Kept for the title, the status bar, export, and for AttachSheet when it brings this sheet
    // back.
    m_finishedRecord = *record;
    m_showingFinished = true;
    m_view->SetSheet(&m_finished);
    m_view->SetWritable(false);
    ShowFields({record->wish, record->dateLine, record->name});
    UpdateCommands();
    UpdateTitle();
    UpdateStatus();
    return true;
}

void TracingWindow::BackToCurrentSheet()
{
    // The sheet being written stayed loaded all along, with its undo history and any unsaved
    // fields, so only the view and the fields are switched back.
    if (!m_showingFinished) return;
    m_showingFinished = false;
    m_finished.Load({});
    m_view->SetSheet(&m_current);
    m_view->SetWritable(true);
    ShowFields(m_currentFields);
    UpdateCommands();
    UpdateTitle();
    UpdateStatus();
}

// Id 0 means the sheet on show. That one is taken from memory, so strokes and fields not yet
// stored are in the picture too; another sheet is read from the store into holder.
SheetScene TracingWindow::SceneOf(qint64 id, TracingSheet& holder, SheetFields* fields)
{
    SheetScene scene;
    if (id == 0 || id == ShownSheetId()) {
        scene.strokes = &ShownSheet().Strokes();
        *fields = m_showingFinished ? SheetFields{m_finishedRecord.wish, m_finishedRecord.dateLine, m_finishedRecord.name}
                                    : m_currentFields;
    } else if (m_store) {
        const LoadedStrokes loaded = m_store->LoadStrokes(id);
        holder.Load(loaded.strokes, loaded.nextOrder);
        scene.strokes = &holder.Strokes();
        if (const std::optional<SheetRecord> r = m_store->Sheet(id)) *fields = {r->wish, r->dateLine, r->name};
    }
    scene.fields = *fields;
    return scene;
}

bool TracingWindow::ExportTo(const QString& path, ExportDialog::Format format, const ExportOptions& options, qint64 id,
                             QString* error)
{
    // The scene only points at the strokes, so the sheet that may hold them has to live until the
    // writer has returned.
    TracingSheet holder;
    SheetFields fields;
    SheetScene scene = SceneOf(id, holder, &fields);
    scene.models = options.models;
    return format == ExportDialog::Format::Png ? SheetExport::WritePng(path, options, m_renderer, scene, error)
                                               : SheetExport::WritePdf(path, options, m_renderer, scene, error);
}

// With nothing stored this gives A4, landscape, models included. A paper number other than 1 also
// reads as A4.
ExportOptions TracingWindow::StoredExportOptions() const
{
    SettingsStore settings;
    ExportOptions o;
    o.paper = settings.GetProfileInt(kSection, kPaperKey, 0) == 1 ? ExportOptions::Paper::B4 : ExportOptions::Paper::A4;
    o.landscape = settings.GetProfileInt(kSection, kLandscapeKey, 1) != 0;
    o.models = settings.GetProfileInt(kSection, kModelsKey, 1) != 0;
    return o;
}

// The numbers must stay those StoredExportOptions reads, 1 for B4 and 0 for A4, or a stored choice
// would come back as another.
void TracingWindow::StoreExportOptions(const ExportOptions& o)
{
    SettingsStore settings;
    settings.WriteProfileInt(kSection, kPaperKey, o.paper == ExportOptions::Paper::B4 ? 1 : 0);
    settings.WriteProfileInt(kSection, kLandscapeKey, o.landscape ? 1 : 0);
    settings.WriteProfileInt(kSection, kModelsKey, o.models ? 1 : 0);
}

void TracingWindow::ExportSheet(qint64 id)
{
    ExportDialog options(StoredExportOptions(), this);
    if (options.exec() != QDialog::Accepted) return;
    const ExportOptions chosen = options.Options();
    // Stored as soon as the options are accepted, so they are remembered even if the file dialog
    // is then cancelled or the writing fails.
    StoreExportOptions(chosen);
    const bool png = options.ChosenFormat() == ExportDialog::Format::Png;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be unknown or not exist on disk; the home folder stands in for it.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString suggested =
        QDir(folder).filePath(QStringLiteral("写経-%1.%2")
                                  .arg(QDate::currentDate().toString(Qt::ISODate), png ? QStringLiteral("png")
                                                                                       : QStringLiteral("pdf")));
    const QString filter = png ? QStringLiteral("PNG 画像 (*.png)") : QStringLiteral("PDF (*.pdf)");
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("書き出し"), suggested, filter);
    if (path.isEmpty()) return;
    const QString suffix = png ? QStringLiteral(".png") : QStringLiteral(".pdf");
    // "sheet" becomes "sheet.png", while "sheet.PNG" is left as typed.
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
    QString error;
    if (!ExportTo(path, options.ChosenFormat(), chosen, id, &error)) {
        QMessageBox::warning(this, QStringLiteral("書き出し"),
                             QStringLiteral("「%1」に書き出せませんでした。%2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    statusBar()->showMessage(QStringLiteral("「%1」に書き出しました。").arg(QDir::toNativeSeparators(path)), 8000);
}

void TracingWindow::PrintSheet()
{
    const ExportOptions stored = StoredExportOptions();
    QPrinter printer(QPrinter::HighResolution);
    // The stored export options only set what the print dialog starts with; what is chosen there
    // is not stored.
    printer.setPageLayout(SheetExport::PageLayoutOf(stored));
    printer.setDocName(QStringLiteral("写経"));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    auto* options = new QWidget;
    // The dialog shows the widget as a tab and takes the tab's title from the window title.
    options->setWindowTitle(QStringLiteral("写経"));
    auto* models = new QCheckBox(QStringLiteral("手本も印刷する"), options);
    models->setChecked(stored.models);
    dialog.setOptionTabs({options});
    if (dialog.exec() != QDialog::Accepted) return;
    TracingSheet holder;
    SheetFields fields;
    SheetScene scene = SceneOf(0, holder, &fields);
    scene.models = models->isChecked();
    if (!SheetExport::Print(printer, m_renderer, scene))
        QMessageBox::warning(this, QStringLiteral("印刷"), QStringLiteral("印刷できませんでした。"));
}

QString TracingWindow::StrokesWaitReason() const
{
    // A lock is named before any error text, because it passes by itself. Without an error text
    // the sentence stands alone, without empty brackets.
    if (m_db && m_db->LockedElsewhere())
        return QStringLiteral("ほかのプログラムが記録のファイルを使っているため、使い終わるのを待って保存します。");
    const QString why = m_db ? StoreErrorText(m_db->Error()) : QString();
    return why.isEmpty() ? QStringLiteral("保存できるようになりしだい保存します。")
                         : QStringLiteral("保存できるようになりしだい保存します（%1）").arg(why);
}

// One message at a time, the most pressing first: strokes, then fields, then the notice, then
// unreadable strokes and missing models. A notice is thus hidden while something waits to be
// stored and shows once that is done. Empty when there is nothing to tell.
QString TracingWindow::StorageWarning() const
{
    // No store, or no sheet in it to store strokes on (it could not be
    // started): what is written here waits for one.
    if (!m_store || !m_currentId) {
        if (HasUnsavedStrokes()) return QStringLiteral("まだ保存できていない画があります。%1").arg(StrokesWaitReason());
        return QStringLiteral("いまは画を保存できません。%1").arg(StrokesWaitReason());
    }
    // Both are asked: HasPending tells whether strokes are waiting, Stored how the last call to
    // the storage went.
    if (HasUnsavedStrokes() || !m_current.Stored())
        return QStringLiteral("まだ保存できていない画があります。%1").arg(StrokesWaitReason());
    if (m_fieldsUnsaved)
        return QStringLiteral("願意・日付・氏名をまだ保存できていません。%1").arg(StrokesWaitReason());
    if (!m_notice.isEmpty()) return m_notice;
    if (m_unreadable > 0) return QStringLiteral("読めない画が %1 あります（ファイルには残してあります）。").arg(m_unreadable);
    if (!m_models.IsComplete()) return QStringLiteral("手本の画像が見つかりません。");
    return {};
}

void TracingWindow::UpdateStatus()
{
    // Rounded to whole percent: a zoom of 0.756 is shown as 76%.
    m_zoomLabel->setText(QStringLiteral(" %1% ").arg(std::lround(m_view->Zoom() * 100)));
    QString text = StorageWarning();
    // Both texts share one label, so a warning takes the place of the note on the finished sheet.
    if (text.isEmpty() && m_showingFinished)
        text = QStringLiteral("完成したシート（%1）を見ています。")
                   .arg(FinishedSheetsDialog::ShownTime(m_finishedRecord.finishedAt));
    m_storeLabel->setText(text);
}

void TracingWindow::UpdateCommands()
{
    TracingSheet& shown = ShownSheet();
    const bool writing = !m_showingFinished;
    Action(QStringLiteral("undo"))->setEnabled(writing && shown.CanUndo());
    Action(QStringLiteral("redo"))->setEnabled(writing && shown.CanRedo());
    Action(QStringLiteral("clear"))->setEnabled(writing && !m_current.IsEmpty());
    Action(QStringLiteral("brush"))->setEnabled(writing);
    Action(QStringLiteral("eraser"))->setEnabled(writing);
    // The same conditions that FinishSheet checks for itself, so the button is not offered where
    // it would do nothing.
    Action(QStringLiteral("finish"))->setEnabled(writing && !m_current.IsEmpty() && m_store && m_currentId);
    Action(QStringLiteral("finished"))->setEnabled(m_store != nullptr);
    Action(QStringLiteral("back"))->setEnabled(m_showingFinished);
}

void TracingWindow::UpdateTitle()
{
    if (m_showingFinished)
        setWindowTitle(QStringLiteral("なぞり書き — %1 完成").arg(FinishedSheetsDialog::ShownTime(m_finishedRecord.finishedAt)));
    else
        setWindowTitle(QStringLiteral("なぞり書き"));
}

void TracingWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // The view takes the focus and not one of the text fields, so the first keys pressed do not
    // end up as text there.
    m_view->setFocus();
    // Opened again after a lock passed: what waited is stored at once.
    if (HasUnsavedStrokes() || m_fieldsUnsaved || !m_currentId) RetrySaving();
}

void TracingWindow::hideEvent(QHideEvent* e)
{
    QMainWindow::hideEvent(e);
    // The window is kept for the next opening; what it painted with is
    // made again then, and its memory goes back to the system now, not only
    // to the allocator.
    m_view->ReleaseMemory();
    m_models.Release();
    // The threads that scaled the models end too (only this window paints
    // on the shared pool): what each kept for itself goes with it, and the
    // allocator's pools they used are then free to be trimmed.
    QThreadPool::globalInstance()->waitForDone();
    // The window system's side of the window goes too, and with it the
    // picture of the whole window it was shown from (shared with the X
    // server, megabytes at a large size); made again at the next opening.
    // Not from within the hiding itself.
    QTimer::singleShot(0, this, [this] {
        // The window may have been opened again before this runs, and then it must keep its native
        // window.
        if (!isVisible()) destroy();
    });
#ifdef __GLIBC__
    malloc_trim(0);
    // A thread that has ended hands back what it held for itself only on
    // its way out, after the wait for it has returned: trimmed once more
    // when that is surely past.
    QTimer::singleShot(kTrimAgainMs, this, [] { malloc_trim(0); });
#endif
}

bool TracingWindow::MayClose()
{
    // A last attempt before asking, so that the question comes up only if the strokes still cannot
    // be stored.
    if (HasUnsavedStrokes() || m_fieldsUnsaved || !m_currentId) RetrySaving();
    // Only strokes hold up the closing; fields still unsaved do not bring up the question.
    if (!HasUnsavedStrokes()) return true;
    const auto answer = QMessageBox::warning(
        this, QStringLiteral("なぞり書き"),
        QStringLiteral("まだ保存できていない画があります。閉じると失われます。閉じますか？\n%1").arg(StrokesWaitReason()),
        QMessageBox::Close | QMessageBox::Cancel, QMessageBox::Cancel);
    // Cancel is the default button, so pressing Enter does not give the strokes up.
    return answer == QMessageBox::Close;
}

void TracingWindow::closeEvent(QCloseEvent* e)
{
    if (!MayClose()) {
        // An ignored close event leaves the window open, with the unsaved strokes still in it.
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}
