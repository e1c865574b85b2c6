/*
 * Runs the main window and stands between its parts and the recitation controller. Menu items,
 * toolbar buttons and the space key meet in OnCommand, which checks CommandStateOf, offers the
 * command to the view and then picks a handler here. Timers and the posted wave-done event go to
 * the controller, which works back on the window through the host methods further down: clips,
 * columns, title, overlay. m_passStartedAt marks a running pass, and RecordPass turns it into one
 * practice entry. LoadFrame builds the window after construction; the destructor takes back what
 * was handed to Qt.
 */
#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/CAboutDlg.h"
#include "app/CEchoDlg.h"
#include "app/CPuaseDlg.h"
#include "app/SpeedDlg.h"
#include "audio/ClipFile.h"
#include "core/RecitationSettings.h"
#include "platform/BitmapResources.h"
#include "platform/ModuleDirectory.h"
#include "practice/RecordWindow.h"
#include "practice/TracingWindow.h"

// The number is only a wish: registerEventType gives another one if it is taken, so events must be
// compared with this constant and not with the sum.
const QEvent::Type CMainFrame::kWaveDoneEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 0x3BD));

namespace {

// Keeps a tooltip from showing where a command has no prompt string.
class NoToolTipFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // True ends the handling here, so the button never gets the request and cannot fall back
        // on the action's own text.
        if (event->type() == QEvent::ToolTip) return true;
        return QObject::eventFilter(watched, event);
    }
};

// The status prompt and, after the line break, the toolbar tooltip.
QString CommandString(int id)
{
    switch (id) {
    case Command::kStart: return QStringLiteral("読経を開始します\n読経を開始");
    case Command::kStop: return QStringLiteral("読経を停止します\n読経を停止");
    case Command::kToggleMaximize: return QStringLiteral("読経のときウィンドーを最大化\n読経時に最大化");
    case Command::kToggleRepeat: return QStringLiteral("繰り返す\n繰り返す");
    case Command::kPictureSettings: return QStringLiteral("読経するときに表示する画像");
    // The toolbar's kDesktop button ends up here; the empty text has no line break, and
    // CreateToolBar takes that as the sign to block the tooltip.
    default: return {};
    }
}

}  // namespace

CMainFrame::CMainFrame()
    : m_timers([this](int id) { OnTimer(id); }),
      m_controller(*this),
      m_wndView(m_profile, m_controller),
      m_wave(m_profile, &m_audio.Output(), &m_audio.Input())
{
    m_wave.SetMessageBox([this](const std::string& text) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(text), QMessageBox::Ok);
    });
    // The title sound over and nobody reciting: no sound stream is held.
    m_audio.SetIdleNotifier([this] {
        // Queued, so the stream is closed from the event loop on this window's thread and not from
        // within the notifier's own call. With the window as context, a call still waiting is
        // dropped when the window is destroyed.
        QMetaObject::invokeMethod(this, [this] { m_audio.CloseIdleOutput(); }, Qt::QueuedConnection);
    });
    // The options and the passage have to be in place before LoadFrame, whose UpdateCommandUI
    // takes the check marks from them.
    ReadSettings();
}

CMainFrame::~CMainFrame()
{
    StopOutputForGood();
    // The members are released by their own destructors; take the view and
    // the toolbar back first so the window does not release them as well.
    if (m_created) {
        takeCentralWidget();
        removeToolBar(&m_wndToolBar);
    }
    // A widget deletes the children it still has when it is destroyed. These two are members and
    // must not be deleted that way, so they are left without a parent.
    m_wndBmp.setParent(nullptr);
    m_wndHoichi.setParent(nullptr);
}

void CMainFrame::ReadSettings()
{
    m_controller.Options() = ReadRecitationOptions(m_profile);
    m_controller.SetPassage(ReadPassage(m_profile));
}

QSize CMainFrame::FixedFrameSize() const
{
    // The toolbar is not added, so it takes its height out of kClientHeight; only the menu bar
    // comes on top. A menu bar 22 pixels high gives a frame of kClientHeight + 22.
    const int menuHeight = menuBar() ? menuBar()->sizeHint().height() : 0;
    return {kClientWidth, kClientHeight + menuHeight};
}

bool CMainFrame::LoadFrame()
{
    setWindowTitle(QStringLiteral("Velmora"));
    // A caption with system menu, minimise and maximise, but no sizing border.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/res/icons/velmora-%1.png").arg(size), QSize(size, size));
    if (!icon.isNull()) setWindowIcon(icon);

    // Comes before the toolbar because it creates the actions: CreateToolBar looks them up with
    // ActionOf and fails if one is missing.
    CreateMenu();

    setCentralWidget(&m_wndView);
    if (!CreateToolBar()) return false;
    // From here on resizeEvent holds the window to its fixed size, and the destructor knows that
    // the view and the toolbar have to be taken back.
    m_created = true;

    m_wndBmp.Create(this);
    m_wndBmp.SetSoundPlayer([this](const std::string& path) { m_audio.PlaySoundAsync(path); });
    // The sound player is set before this timer starts, so it is there when the controller asks
    // for the title. The timer reaches the controller through OnTimer, once the event loop runs.
    SetTimer(RecitationController::TitleTimer, RecitationController::kTitleDelay);
    m_wndHoichi.Create(this);

    m_wndView.SetPhraseClickHandler([this](int phrase, bool extend) { OnPhraseClicked(phrase, extend); });
    // Keys of the main window only: the overlay, a window of its own, takes
    // its own keys.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space, &QShortcut::activated, this, &CMainFrame::OnSpace);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &CMainFrame::OnEscape);

    resize(FixedFrameSize());
    setFocusProxy(&m_wndView);
    // Sets the first enabled states and check marks; later calls follow each command, timer and
    // finished clip, and the opening of a menu.
    UpdateCommandUI();
    return true;
}

QAction* CMainFrame::AddCommand(int id, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setData(id);
    // Menus show text and check marks only; the icons are the toolbar's.
    // A checkable item with an icon would show the icon sunken instead of
    // its check mark.
    action->setIconVisibleInMenu(false);
    // Qt has already flipped the mark of a checkable action when this runs. OnCommand ends with
    // UpdateCommandUI, which sets the mark from the option again, so the option decides and not
    // the click.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // An id may be added only once: a second action would take the first one's place here, and the
    // first would no longer be updated.
    m_actions[id] = action;
    return action;
}

QAction* CMainFrame::ActionOf(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenu()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(AddCommand(Command::kPictureSettings, QStringLiteral("画像の設定(&P)")));
    file->addSeparator();
    file->addAction(AddCommand(Command::kAppExit, QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)")));

    QMenu* reading = bar->addMenu(QStringLiteral("読経"));
    reading->addAction(AddCommand(Command::kStart, QStringLiteral("開始(&S)")));
    reading->addAction(AddCommand(Command::kStop, QStringLiteral("停止(T)")));
    reading->addSeparator();
    QAction* maximize = AddCommand(Command::kToggleMaximize, QStringLiteral("最大化する(&M)"));
    maximize->setCheckable(true);
    reading->addAction(maximize);
    reading->addSeparator();
    QAction* repeat = AddCommand(Command::kToggleRepeat, QStringLiteral("繰り返す(&R)"));
    repeat->setCheckable(true);
    reading->addAction(repeat);
    reading->addSeparator();
    reading->addAction(AddCommand(Command::kEcho, QStringLiteral("エコー(&E)")));
    reading->addAction(AddCommand(Command::kSpeed, QStringLiteral("速さ(&P)")));
    reading->addAction(AddCommand(Command::kPause, QStringLiteral("ポーズ")));
    reading->addSeparator();
    QAction* memory = AddCommand(Command::kToggleMemory, QStringLiteral("暗誦(&A)"));
    memory->setCheckable(true);
    reading->addAction(memory);
    reading->addAction(AddCommand(Command::kRecord, QStringLiteral("記録(&L)...")));

    QMenu* copying = bar->addMenu(QStringLiteral("写経"));
    copying->addAction(AddCommand(Command::kDesktop, QStringLiteral("デスクトップ")));
    QAction* tracing = AddCommand(Command::kTracing, QStringLiteral("なぞり書き(&T)..."));
    tracing->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    tracing->setShortcutContext(Qt::WindowShortcut);
    // The window holds the action as well as the menu, so Ctrl+T works whenever this window is
    // active and does not depend on the menu.
    addAction(tracing);
    copying->addAction(tracing);

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->addAction(AddCommand(Command::kAppAbout, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)...")));

    for (QMenu* menu : {file, reading, copying, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
}

bool CMainFrame::CreateToolBar()
{
    m_wndToolBar.setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar.setMovable(false);
    m_wndToolBar.setFloatable(false);
    m_wndToolBar.setIconSize(QSize(16, 15));
    m_wndToolBar.setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_wndToolBar.setContextMenuPolicy(Qt::PreventContextMenu);

    // Five 16 x 15 images side by side, in button order; the light grey
    // around the shapes is the button face.
    QImage strip = LoadBitmapImage(128).convertToFormat(QImage::Format_ARGB32);
    // The mask drops the alpha byte before comparing: 0xFFC0C0C0 becomes 0xC0C0C0, matches, and is
    // replaced by 0, which is fully transparent. A bitmap that could not be read has height 0 and
    // skips the loop.
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if ((strip.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0) strip.setPixel(x, y, 0);

    // A 0 makes a separator and uses up no image, so the counter runs over the buttons alone.
    // kToggleMaximize is the fourth entry but the third button: it gets image 2, cut from x = 32.
    const int buttons[] = {Command::kStart, Command::kStop, 0, Command::kToggleMaximize,
                           Command::kToggleRepeat, 0, Command::kDesktop};
    int image = 0;
    for (int id : buttons) {
        if (id == 0) {
            m_wndToolBar.addSeparator();
            continue;
        }
        QAction* action = ActionOf(id);
        if (!action) return false;
        if (!strip.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(strip.copy(16 * image, 0, 16, 15));
            action->setIcon(QIcon(pixmap));
        }
        ++image;
        m_wndToolBar.addAction(action);
        // The toolbar makes the button when the action is added, so it can be asked for only after
        // addAction.
        QWidget* button = m_wndToolBar.widgetForAction(action);
        if (!button) return false;
        button->setObjectName(QStringLiteral("button%1").arg(id));
        const QString prompt = CommandString(id);
        // The tooltip is what follows the break: "読経を停止します\n読経を停止" gives 読経を停止. The filter used
        // otherwise belongs to its button and is deleted with it.
        const qsizetype lineBreak = prompt.indexOf(QLatin1Char('\n'));
        if (lineBreak >= 0)
            action->setToolTip(prompt.mid(lineBreak + 1));
        else
            button->installEventFilter(new NoToolTipFilter(button));
        if (strip.isNull()) {
            // Without the bitmap the buttons still need a face to be found.
            if (auto* tb = qobject_cast<QToolButton*>(button)) tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
    }
    addToolBar(Qt::TopToolBarArea, &m_wndToolBar);
    return true;
}

CommandState CMainFrame::CommandStateOf(int id) const
{
    CommandState state;
    // Commands and their update requests go to the view first.
    if (m_wndView.OnUpdateCommand(id, state)) return state;
    const int32_t recitation = m_controller.RecitationState();
    // The options changed below are locked during a recitation because LoadVoiceClip reads them
    // anew for each clip and RecordPass reads them when the pass ends. A change halfway would mix
    // settings within one pass and make its entry wrong.
    const bool idle = recitation == RecitationController::Idle;
    const RecitationOptions& o = m_controller.Options();
    switch (id) {
    case Command::kStart: state.enabled = idle; break;
    case Command::kStop: state.enabled = recitation == RecitationController::Reciting; break;
    case Command::kToggleMaximize:
        state.enabled = idle;
        state.checked = o.maximizeOption == 1;
        break;
    case Command::kToggleRepeat:
        state.enabled = idle;
        state.checked = o.repeatOption == 1;
        break;
    case Command::kToggleMemory:
        state.enabled = idle;
        state.checked = o.memoryOption == 1;
        break;
    case Command::kEcho:
    case Command::kSpeed:
    case Command::kPause:
    case Command::kDesktop: state.enabled = idle; break;
    // Commands without a case of their own, such as the record, tracing, the version box and exit,
    // stay available during a recitation.
    default: state.enabled = true; break;
    }
    return state;
}

void CMainFrame::UpdateCommandUI()
{
    for (auto& [id, action] : m_actions) {
        const CommandState state = CommandStateOf(id);
        action->setEnabled(state.enabled);
        // setChecked emits toggled but not triggered, so setting the mark here does not run the
        // command again.
        if (action->isCheckable()) action->setChecked(state.checked);
    }
}

void CMainFrame::OnCommand(int id)
{
    // A disabled command does nothing, also when it comes from a test or a
    // stale key press.
    if (!CommandStateOf(id).enabled) {
        // Brings the actions back in line with the real state, since the refused call may have
        // come from one that was out of date.
        UpdateCommandUI();
        return;
    }
    // The view has the first say; a handler here runs only when it returns false.
    if (!m_wndView.OnCommand(id)) {
        switch (id) {
        case Command::kStart: OnStart(); break;
        case Command::kStop: OnStop(); break;
        case Command::kToggleMaximize: OnToggleMaximize(); break;
        case Command::kToggleRepeat: OnToggleRepeat(); break;
        case Command::kEcho: OnEcho(); break;
        case Command::kSpeed: OnSpeed(); break;
        case Command::kPause: OnPause(); break;
        case Command::kDesktop: OnDesktop(); break;
        case Command::kToggleMemory: OnToggleMemory(); break;
        case Command::kRecord: OnRecord(); break;
        case Command::kTracing: OnTracing(); break;
        case Command::kAppAbout: {
            CAboutDlg about(this);
            about.exec();
            break;
        }
        // Goes through closeEvent, so the program can still stay open if the tracing window
        // refuses to close.
        case Command::kAppExit: close(); break;
        default: break;
        }
    }
    UpdateCommandUI();
}

void CMainFrame::OnToggleMaximize()
{
    RecitationOptions& o = m_controller.Options();
    // Leaves exactly 0 or 1, which matters because CommandStateOf shows the mark only for 1.
    o.maximizeOption = o.maximizeOption == 0 ? 1 : 0;
    m_profile.WriteProfileInt(Setting::kReading, Setting::kMaximized, o.maximizeOption);
}

void CMainFrame::OnToggleRepeat()
{
    RecitationOptions& o = m_controller.Options();
    o.repeatOption = o.repeatOption == 0 ? 1 : 0;
}

void CMainFrame::OnEcho()
{
    RecitationOptions& o = m_controller.Options();
    CEchoDlg dlg(this);
    dlg.m_nEchoLevel = o.echoLevel;
    dlg.m_nEchoTimes = o.echoTimes;
    dlg.m_nEchoSwitch = o.echoSwitch;
    // The dialog works on copies in its own members, so after Cancel neither the options nor the
    // profile have changed. After OK the new values apply from the next clip that is loaded.
    if (dlg.DoModal() != QDialog::Accepted) return;
    o.echoSwitch = dlg.m_nEchoSwitch;
    o.echoLevel = dlg.m_nEchoLevel;
    o.echoTimes = dlg.m_nEchoTimes;
    m_profile.WriteProfileInt(Setting::kEcho, Setting::kTimes, o.echoTimes);
    m_profile.WriteProfileInt(Setting::kEcho, Setting::kLevel, o.echoLevel);
    m_profile.WriteProfileInt(Setting::kEcho, Setting::kEnable, o.echoSwitch);
}

void CMainFrame::OnSpeed()
{
    RecitationOptions& o = m_controller.Options();
    SpeedDlg dlg(this);
    dlg.m_nSpeedSwitch = o.speedSwitch;
    dlg.m_nSpeedValue = o.speedValue;
    if (dlg.DoModal() != QDialog::Accepted) return;
    o.speedSwitch = dlg.m_nSpeedSwitch;
    o.speedValue = dlg.m_nSpeedValue;
    m_profile.WriteProfileInt(Setting::kSpeed, Setting::kVal, o.speedValue);
    m_profile.WriteProfileInt(Setting::kSpeed, Setting::kEnable, o.speedSwitch);
}

void CMainFrame::OnPause()
{
    RecitationOptions& o = m_controller.Options();
    CPuaseDlg dlg(this);
    dlg.m_nPauseValue = o.pauseValue;
    if (dlg.DoModal() != QDialog::Accepted) return;
    o.pauseValue = dlg.m_nPauseValue;
    m_profile.WriteProfileInt(Setting::kPause, Setting::kVal, o.pauseValue);
}

void CMainFrame::OnDesktop()
{
    hide();
    // The overlay does not follow at once: the timer goes to the controller through OnTimer, which
    // leaves kOverlayDelay milliseconds for the hiding to take effect.
    SetTimer(RecitationController::ShowOverlayTimer, RecitationController::kOverlayDelay);
}

void CMainFrame::OnToggleMemory()
{
    RecitationOptions& o = m_controller.Options();
    o.memoryOption = o.memoryOption == 0 ? 1 : 0;
    m_profile.WriteProfileInt(Setting::kPractice, Setting::kMemory, o.memoryOption);
}

void CMainFrame::OnRecord()
{
    RecordWindow window(m_record, this);
    window.exec();
}

void CMainFrame::OnPhraseClicked(int phrase, bool extend)
{
    // The passage stays fixed while a recitation runs; EndSession relies on this when it records
    // the current passage as the one being recited.
    if (m_controller.RecitationState() != RecitationController::Idle) return;
    // The leading :: is needed: without it the name finds the member function, which takes one
    // argument, and the line does not compile.
    ChoosePassage(::ChoosePassage(m_controller.CurrentPassage(), phrase, extend));
}

void CMainFrame::OnEscape()
{
    if (m_controller.RecitationState() != RecitationController::Idle) return;
    if (m_controller.CurrentPassage().IsWholeSutra()) return;
    ChoosePassage(Passage{});
}

void CMainFrame::ChoosePassage(const Passage& passage)
{
    // A false result ends it here, with nothing stored and nothing redrawn. What is stored next is
    // the passage the controller now holds, not the argument.
    if (!m_controller.SetPassage(passage)) return;
    WritePassage(m_profile, m_controller.CurrentPassage());
    m_wndView.InvalidateAll();
}

void CMainFrame::OnSpace()
{
    // As the toolbar would: Start when idle, Stop while reciting; nothing in
    // the moment before the first clip, when neither is enabled.
    const int32_t state = m_controller.RecitationState();
    if (state == RecitationController::Idle)
        OnCommand(Command::kStart);
    else if (state == RecitationController::Reciting)
        OnCommand(Command::kStop);
}

void CMainFrame::OnTracing()
{
    // Made at first use and then kept, so a later call brings back the same window. It shares the
    // database of m_record.
    if (!m_tracing) m_tracing = std::make_unique<TracingWindow>(m_record.Database());
    // show alone would leave a minimised window minimised.
    if (m_tracing->isMinimized()) m_tracing->showNormal();
    m_tracing->show();
    m_tracing->raise();
    m_tracing->activateWindow();
}

void CMainFrame::OnTimer(int id)
{
    m_controller.OnTimer(id);
    // The controller may have changed the recitation state in this step, and with it which
    // commands are enabled.
    UpdateCommandUI();
}

bool CMainFrame::event(QEvent* e)
{
    if (e->type() == kWaveDoneEvent) {
        m_controller.OnClipDone();
        UpdateCommandUI();
        return true;
    }
    return QMainWindow::event(e);
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // The border does not size the window; where the window manager offers
    // it anyway, the normal size comes back.
    if (m_created && !isMaximized() && !isFullScreen() && !isMinimized() &&
        e->size() != FixedFrameSize()) {
        // Put off to the event loop so that the resize does not nest inside this handler. The
        // state is asked again there because the window may have been maximised or minimised in
        // between.
        QTimer::singleShot(0, this, [this] {
            if (!isMaximized() && !isFullScreen() && !isMinimized() && size() != FixedFrameSize())
                resize(FixedFrameSize());
        });
    }
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // The tracing window goes with the program; it may ask first (about
    // strokes it could not store yet), and the program stays if told to.
    if (m_tracing && m_tracing->isVisible() && !m_tracing->close()) {
        // Returns before EndSession, so after a refused close the output and a running pass go on
        // untouched.
        e->ignore();
        return;
    }
    EndSession();
    QMainWindow::closeEvent(e);
}

// May run more than once: RecordPass clears m_passStartedAt, so a second call finds no running
// pass and adds no second entry.
void CMainFrame::EndSession()
{
    // A recitation cut short by the program's end still counts as practice.
    if (m_passStartedAt.isValid()) {
        const Passage p = m_controller.CurrentPassage();
        RecordPass(p.first, p.last, m_controller.PhrasesHeard(), false);
    }
    StopOutputForGood();
}

// Runs at the end of the session and again in the destructor, so each step has to bear being
// repeated. The notifier is removed before the idle stream is closed, so that no further close is
// queued for a window about to go.
void CMainFrame::StopOutputForGood()
{
    // The device must not read the clip's buffer once it is released.
    m_wave.ResetOutput();
    m_wave.CloseOutput();
    m_audio.SetIdleNotifier({});
    m_audio.CloseIdleOutput();
}

// RecitationHost

void CMainFrame::SetTimer(int32_t id, int32_t milliseconds) { m_timers.SetTimer(id, milliseconds); }
void CMainFrame::KillTimer(int32_t id) { m_timers.KillTimer(id); }

// Gives 1 when the clip is ready to play, and 0 when the file does not open, its header cannot be
// read or the wave player does not take it.
int32_t CMainFrame::LoadVoiceClip(const std::string& path)
{
    // The file is closed when it goes out of scope, whatever happens.
    StdioClipFile file;
    if (!file.OpenForReading(path)) return 0;
    uint32_t dataLength = 0;
    // The header has to be read first: it yields the data length for the request, and LoadVoice
    // then goes on with the same open file.
    if (!ReadClipHeader(file, dataLength)) return 0;
    const RecitationOptions& o = m_controller.Options();
    ClipRequest request;
    request.dataLength = dataLength;
    request.echoSwitch = o.echoSwitch;
    request.echoLevel = o.echoLevel;
    request.echoTimes = o.echoTimes;
    request.speedSwitch = o.speedSwitch;
    request.speedValue = o.speedValue;
    request.pauseValue = o.pauseValue;
    return m_wave.LoadVoice(request, file) ? 1 : 0;
}

uint32_t CMainFrame::OpenOutput(int32_t samplesPerSecond, int32_t bitsPerSample, int32_t channels)
{
    return m_wave.OpenOutput(this, samplesPerSecond, bitsPerSample, channels);
}

int32_t CMainFrame::Play() { return m_wave.Play(); }
uint32_t CMainFrame::ResetOutput() { return m_wave.ResetOutput(); }
void CMainFrame::CloseOutput() { m_wave.CloseOutput(); }
// The same output object that the wave player was given in the constructor, so sound and timing
// share one source.
AudioClock& CMainFrame::Clock() { return m_audio.Output(); }

int32_t CMainFrame::ColumnCount() { return m_wndView.ColumnCount(); }
void CMainFrame::EraseColumn(int32_t n) { m_wndView.EraseColumn(n); }
void CMainFrame::DrawColumn(int32_t n) { m_wndView.DrawColumn(n); }
void CMainFrame::HighlightChar(int32_t n, int32_t k) { m_wndView.HighlightChar(n, k); }
void CMainFrame::InvalidateView() { m_wndView.InvalidateAll(); }

bool CMainFrame::IsMaximized() { return isMaximized(); }
// The view is redrawn even where the window manager leaves the size as it
// was, so the layout always follows the recitation state.
void CMainFrame::Maximize()
{
    showMaximized();
    m_wndView.InvalidateAll();
}

void CMainFrame::Restore()
{
    showNormal();
    m_wndView.InvalidateAll();
}

void CMainFrame::ShowTitle(const std::string& pictureName, const std::string& soundName)
{
    m_wndBmp.ShowTitle(pictureName, soundName);
}

void CMainFrame::HideTitle() { m_wndBmp.hide(); }
void CMainFrame::ShowOverlay() { m_wndHoichi.ShowOverlay(); }
std::string CMainFrame::ModuleDirectory() { return GetDataDirectory(); }

// Posting only queues the event and is allowed from any thread; OnClipDone runs later in event(),
// on the window's thread. The queue takes over the event and deletes it.
void CMainFrame::PostWaveDone() { QCoreApplication::postEvent(this, new QEvent(kWaveDoneEvent)); }

// A valid time means that a pass is running; RecordPass makes it invalid again.
void CMainFrame::PassStarted() { m_passStartedAt = QDateTime::currentDateTime(); }

void CMainFrame::PassEnded(int32_t firstPhrase, int32_t lastPhrase, int32_t phrasesHeard, bool completed)
{
    RecordPass(firstPhrase, lastPhrase, phrasesHeard, completed);
}

void CMainFrame::RecordPass(int32_t firstPhrase, int32_t lastPhrase, int32_t phrasesHeard, bool completed)
{
    // Without a start time there is no pass to record, as when EndSession has already recorded it.
    if (!m_passStartedAt.isValid()) return;
    const RecitationOptions& o = m_controller.Options();
    RecitationEntry entry;
    entry.startedAt = m_passStartedAt;
    entry.endedAt = QDateTime::currentDateTime();
    entry.firstPhrase = firstPhrase;
    entry.lastPhrase = lastPhrase;
    entry.phrasesHeard = phrasesHeard;
    entry.completed = completed;
    // The stored speed counts only while the switch is on: a value of 14 is recorded as 14 with
    // the switch on and as 10 with it off.
    entry.speed = o.speedSwitch ? o.speedValue : 10;
    entry.echo = o.echoSwitch;
    entry.pause = o.pauseValue;
    // Cleared as soon as the entry has its copy, so the same pass cannot be recorded twice.
    m_passStartedAt = QDateTime();
    // A record that cannot be written keeps the row for later and never
    // holds up the recitation.
    m_record.Add(entry);
}
