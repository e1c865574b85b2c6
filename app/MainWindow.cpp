#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "app/AboutDialog.h"
#include "app/BeatLevelDialog.h"
#include "app/EchoDialog.h"
#include "app/PauseDialog.h"
#include "app/SpeedDialog.h"
#include "audio/ClipFile.h"
#include "audio/TitleSound.h"
#include "core/RecitationSettings.h"
#include "platform/BitmapResources.h"
#include "platform/DescriptorWatch.h"
#include "platform/ModuleDirectory.h"
#include "record/RecordWindow.h"
#include "tracing/TracingWindow.h"
#include "listening/RecordingsFolder.h"
#include "listening/RecordingsPanel.h"

const QEvent::Type MainWindow::kWaveDoneEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 0x3BD));

namespace {

// Keeps a tooltip from showing where a command has no prompt string.
class NoToolTipFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) return true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

MainWindow::MainWindow()
    : m_timers([this](int id) { OnTimer(id); }),
      m_controller(*this),
      m_view(m_profile, m_controller),
      m_voice(m_profile, &m_sound, &m_sound.Input())
{
    m_voice.SetMessageBox([this](const std::string& text) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(text), QMessageBox::Ok);
    });
    // The audio side's news: done notifications, the title sound over.
    for (int fd : m_sound.NotifyFds())
        m_soundWatches.push_back(std::make_unique<DescriptorWatch>(fd, [this] { OnSoundNews(); }));
    ReadSettings();
    m_listener.SetOnAdvance([this](int steps) {
        m_controller.OnLearnerSteps(steps);
        UpdateCommandUI();
    });
    // The commands exist with the window, so that they run before it is shown.
    CreateMenu();
}

MainWindow::~MainWindow()
{
    StopOutputForGood();
    // The members are released by their own destructors; take the view and
    // the toolbar back first so the window does not release them as well.
    if (m_created) {
        takeCentralWidget();
        removeToolBar(&m_toolBar);
    }
    m_title.setParent(nullptr);
    m_overlay.setParent(nullptr);
}

void MainWindow::ReadSettings()
{
    m_controller.Options() = ReadRecitationOptions(m_profile);
    m_controller.SetPassage(ReadPassage(m_profile));
}

QSize MainWindow::FixedFrameSize() const
{
    const int menuHeight = menuBar() ? menuBar()->sizeHint().height() : 0;
    return {kClientWidth, kClientHeight + menuHeight};
}

bool MainWindow::LoadFrame()
{
    setWindowTitle(QStringLiteral("Velmora"));
    // A caption with system menu, minimise and maximise, but no sizing border.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // The application's icon, where it is made of the same sizes, is shared
    // rather than its pictures decoded a second time.
    const std::vector<int> sizes{16, 32, 48, 128, 256};
    QIcon icon = QApplication::windowIcon();
    std::vector<int> have;
    for (const QSize& size : icon.availableSizes()) have.push_back(size.width());
    std::sort(have.begin(), have.end());
    if (have != sizes) {
        icon = QIcon();
        for (int size : sizes) {
            const QImage image = ReadBuiltInImage(QStringLiteral(":/res/icons/velmora-%1.png").arg(size), "png");
            if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    if (!icon.isNull()) setWindowIcon(icon);

    setCentralWidget(&m_view);
    if (!CreateToolBar()) return false;
    m_created = true;

    m_title.Create(this);
    // The title's sound, converted once, is read back from the user's
    // cache folder, so that SDL is not opened for it where the sound server
    // plays it.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        SetSoundCacheDirectory(QFile::encodeName(cache + QStringLiteral("/Talvix/Velmora")).toStdString());
    m_title.SetSoundPlayer([this](const std::string& path) { m_sound.PlaySoundAsync(path); });
    SetTimer(RecitationController::TitleTimer, RecitationController::kTitleDelay);
    m_overlay.Create(this);

    m_view.SetPhraseChoiceHandler([this](int phrase, PassageChoice choice) { OnPhraseChosen(phrase, choice); });
    // Keys of the main window only: the overlay, a window of its own, takes
    // its own keys.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space, &QShortcut::activated, this, &MainWindow::OnSpace);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MainWindow::OnEscape);

    resize(FixedFrameSize());
    setFocusProxy(&m_view);
    UpdateCommandUI();
    return true;
}

QAction* MainWindow::ActionOf(int id) const { return m_commands.Action(id); }

void MainWindow::CreateMenu()
{
    // Most commands wait for the recitation to end; the toggles show their option.
    const auto whenIdle = [this] { return CommandState{IsIdle(), false}; };
    const auto toggle = [this](int32_t RecitationOptions::* option, const OptionSpec* stored) {
        return [this, option, stored] {
            RecitationOptions& o = m_controller.Options();
            o.*option = o.*option == 0 ? 1 : 0;
            if (stored) stored->Write(m_profile, o.*option);
        };
    };
    const auto shownBy = [this](int32_t RecitationOptions::* option) {
        return [this, option] { return CommandState{IsIdle(), m_controller.Options().*option == 1}; };
    };
    // A checkable option kept in the settings.
    const auto optionToggle = [&](int id, const QString& text, int32_t RecitationOptions::* option,
                                  const OptionSpec* stored) {
        return CommandDeclaration{
            .id = id, .text = text, .run = toggle(option, stored), .state = shownBy(option), .checkable = true};
    };
    const auto add = [this](QMenu* menu, CommandDeclaration declaration) {
        menu->addAction(m_commands.Declare(std::move(declaration)));
    };

    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    add(file, m_view.PictureCommand());
    file->addSeparator();
    add(file, {.id = Command::kAppExit, .text = QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"), .run = [this] { close(); }});

    QMenu* reading = bar->addMenu(QStringLiteral("読経"));
    add(reading, {.id = Command::kStart,
                  .text = QStringLiteral("開始(&S)"),
                  .run = [this] { OnStart(); },
                  .state = whenIdle,
                  .prompt = QStringLiteral("読経を開始します\n読経を開始")});
    add(reading, {.id = Command::kStop,
                  .text = QStringLiteral("停止(T)"),
                  .run = [this] { OnStop(); },
                  .state = [this] { return CommandState{m_controller.RecitationState() == RecitationController::Reciting, false}; },
                  .prompt = QStringLiteral("読経を停止します\n読経を停止")});
    reading->addSeparator();
    add(reading, {.id = Command::kToggleMaximize,
                  .text = QStringLiteral("最大化する(&M)"),
                  .run = toggle(&RecitationOptions::maximizeOption, &Option::kMaximize),
                  .state = shownBy(&RecitationOptions::maximizeOption),
                  .checkable = true,
                  .prompt = QStringLiteral("読経のときウィンドーを最大化\n読経時に最大化")});
    reading->addSeparator();
    add(reading, {.id = Command::kToggleRepeat,
                  .text = QStringLiteral("繰り返す(&R)"),
                  .run = toggle(&RecitationOptions::repeatOption, nullptr),
                  .state = shownBy(&RecitationOptions::repeatOption),
                  .checkable = true,
                  .prompt = QStringLiteral("繰り返す\n繰り返す")});
    reading->addSeparator();
    add(reading, {.id = Command::kEcho, .text = QStringLiteral("エコー(&E)"), .run = [this] { OnEcho(); }, .state = whenIdle});
    add(reading, {.id = Command::kSpeed, .text = QStringLiteral("速さ(&P)"), .run = [this] { OnSpeed(); }, .state = whenIdle});
    add(reading, {.id = Command::kPause, .text = QStringLiteral("ポーズ"), .run = [this] { OnPause(); }, .state = whenIdle});
    reading->addSeparator();
    add(reading, optionToggle(Command::kToggleMemory, QStringLiteral("暗誦(&A)"), &RecitationOptions::memoryOption,
                              &Option::kMemory));
    add(reading, {.id = Command::kRecord, .text = QStringLiteral("記録(&L)..."), .run = [this] { OnRecord(); }});
    reading->addSeparator();
    add(reading, optionToggle(Command::kToggleCallAndResponse, QStringLiteral("復唱(&C)"),
                              &RecitationOptions::callAndResponseOption, &Option::kCallAndResponse));
    add(reading, optionToggle(Command::kToggleVoiceOff, QStringLiteral("声なし(&V)"), &RecitationOptions::voiceOffOption,
                              &Option::kVoiceOff));
    add(reading, optionToggle(Command::kToggleBeat, QStringLiteral("木魚(&W)"), &RecitationOptions::beatOption,
                              &Option::kBeat));
    add(reading, {.id = Command::kBeatLevel, .text = QStringLiteral("木魚の音量(&O)..."), .run = [this] { OnBeatLevel(); }, .state = whenIdle});
    reading->addSeparator();
    add(reading, optionToggle(Command::kToggleRecording, QStringLiteral("録音(&N)"), &RecitationOptions::recordOption,
                              &Option::kRecordVoice));
    add(reading, optionToggle(Command::kToggleFollow, QStringLiteral("追唱(&F)"), &RecitationOptions::followOption,
                              &Option::kFollow));
    m_listener.SetItems(ActionOf(Command::kToggleRecording), ActionOf(Command::kToggleFollow));

    QMenu* copying = bar->addMenu(QStringLiteral("写経"));
    add(copying, {.id = Command::kDesktop, .text = QStringLiteral("デスクトップ"), .run = [this] { OnDesktop(); }, .state = whenIdle});
    add(copying, {.id = Command::kTracing,
                  .text = QStringLiteral("なぞり書き(&T)..."),
                  .run = [this] { OnTracing(); },
                  .shortcut = QKeySequence(Qt::CTRL | Qt::Key_T)});

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    add(help, {.id = Command::kAppAbout, .text = QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)..."), .run = [this] {
                   AboutDialog about(this);
                   about.exec();
               }});

    for (QMenu* menu : {file, reading, copying, help})
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommandUI);
}

bool MainWindow::CreateToolBar()
{
    m_toolBar.setObjectName(QStringLiteral("toolbar"));
    m_toolBar.setMovable(false);
    m_toolBar.setFloatable(false);
    m_toolBar.setIconSize(QSize(16, 15));
    m_toolBar.setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar.setContextMenuPolicy(Qt::PreventContextMenu);

    // Five 16 x 15 images side by side, in button order; the light grey
    // around the shapes is the button face.
    QImage strip = LoadBitmapImage(128).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if ((strip.pixel(x, y) & 0xFFFFFF) == 0xC0C0C0) strip.setPixel(x, y, 0);

    const int buttons[] = {Command::kStart, Command::kStop, 0, Command::kToggleMaximize,
                           Command::kToggleRepeat, 0, Command::kDesktop};
    int image = 0;
    for (int id : buttons) {
        if (id == 0) {
            m_toolBar.addSeparator();
            continue;
        }
        QAction* action = ActionOf(id);
        if (!action) return false;
        if (!strip.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(strip.copy(16 * image, 0, 16, 15));
            action->setIcon(QIcon(pixmap));
        }
        ++image;
        m_toolBar.addAction(action);
        QWidget* button = m_toolBar.widgetForAction(action);
        if (!button) return false;
        button->setObjectName(QStringLiteral("button%1").arg(id));
        const CommandDeclaration* declaration = m_commands.Declaration(id);
        const QString prompt = declaration ? declaration->prompt : QString();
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
    addToolBar(Qt::TopToolBarArea, &m_toolBar);
    return true;
}

CommandState MainWindow::CommandStateOf(int id) const { return m_commands.StateOf(id); }
void MainWindow::UpdateCommandUI() { m_commands.UpdateAll(); }
void MainWindow::OnCommand(int id) { m_commands.Run(id); }
bool MainWindow::IsIdle() const { return m_controller.RecitationState() == RecitationController::Idle; }

void MainWindow::OnEcho()
{
    RecitationOptions& o = m_controller.Options();
    EchoDialog dlg(this);
    dlg.m_nEchoLevel = o.echoLevel;
    dlg.m_nEchoTimes = o.echoTimes;
    dlg.m_nEchoSwitch = o.echoSwitch;
    if (dlg.DoModal() != QDialog::Accepted) return;
    o.echoSwitch = dlg.m_nEchoSwitch;
    o.echoLevel = dlg.m_nEchoLevel;
    o.echoTimes = dlg.m_nEchoTimes;
    Option::kEchoTimes.Write(m_profile, o.echoTimes);
    Option::kEchoLevel.Write(m_profile, o.echoLevel);
    Option::kEchoSwitch.Write(m_profile, o.echoSwitch);
}

void MainWindow::OnSpeed()
{
    RecitationOptions& o = m_controller.Options();
    SpeedDialog dlg(this);
    dlg.m_nSpeedSwitch = o.speedSwitch;
    dlg.m_nSpeedValue = o.speedValue;
    if (dlg.DoModal() != QDialog::Accepted) return;
    o.speedSwitch = dlg.m_nSpeedSwitch;
    o.speedValue = dlg.m_nSpeedValue;
    Option::kSpeedValue.Write(m_profile, o.speedValue);
    Option::kSpeedSwitch.Write(m_profile, o.speedSwitch);
}

void MainWindow::OnPause()
{
    RecitationOptions& o = m_controller.Options();
    PauseDialog dlg(this);
    dlg.m_nPauseValue = o.pauseValue;
    if (dlg.DoModal() != QDialog::Accepted) return;
    o.pauseValue = dlg.m_nPauseValue;
    Option::kPauseValue.Write(m_profile, o.pauseValue);
}

void MainWindow::OnBeatLevel()
{
    RecitationOptions& o = m_controller.Options();
    BeatLevelDialog dlg(this);
    dlg.m_nBeatLevel = o.beatLevel;
    if (dlg.DoModal() != QDialog::Accepted) return;
    o.beatLevel = dlg.m_nBeatLevel;
    Option::kBeatLevel.Write(m_profile, o.beatLevel);
}

void MainWindow::OnDesktop()
{
    // Told its place, the window comes back where the user had put it when
    // it is shown again, not where the window manager would put a new one
    // (a Wayland compositor places it as it likes). The window itself is
    // told: the widget takes a move to where it stands for no move at all.
    const QPoint place = pos();
    hide();
    if (QWindow* window = windowHandle(); window && !isMaximized() && !isFullScreen())
        window->setFramePosition(place);
    SetTimer(RecitationController::ShowOverlayTimer, RecitationController::kOverlayDelay);
}

void MainWindow::OnStart()
{
    // The highlight follows the learner only where the microphone hears them.
    m_listener.RecitationStarting(m_controller.Options());
    m_controller.SetFollowing(m_listener.Following());
    m_controller.OnStart();
}

void MainWindow::OnRecord()
{
    RecordWindow window(m_record, this);
    auto* recordings = new RecordingsPanel(m_record.Database(), m_listener.Folder(), m_profile, m_sound);
    recordings->SetReciting([this] { return !IsIdle(); });
    window.AddSection(recordings);
    window.exec();
}

void MainWindow::OnPhraseChosen(int phrase, PassageChoice choice)
{
    if (m_controller.RecitationState() != RecitationController::Idle) return;
    ChoosePassage(::ChoosePassage(m_controller.CurrentPassage(), phrase, choice));
}

void MainWindow::OnEscape()
{
    if (m_controller.RecitationState() != RecitationController::Idle) return;
    if (m_controller.CurrentPassage().IsWholeSutra()) return;
    ChoosePassage(Passage{});
}

void MainWindow::ChoosePassage(const Passage& passage)
{
    if (!m_controller.SetPassage(passage)) return;
    WritePassage(m_profile, m_controller.CurrentPassage());
    m_view.InvalidateAll();
}

void MainWindow::OnSpace()
{
    // As the toolbar would: Start when idle, Stop while reciting; nothing in
    // the moment before the first clip, when neither is enabled.
    const int32_t state = m_controller.RecitationState();
    if (state == RecitationController::Idle)
        OnCommand(Command::kStart);
    else if (state == RecitationController::Reciting)
        OnCommand(Command::kStop);
}

void MainWindow::OnTracing()
{
    if (!m_tracing) m_tracing = std::make_unique<TracingWindow>(m_record.Database());
    if (m_tracing->isMinimized()) m_tracing->showNormal();
    m_tracing->show();
    m_tracing->raise();
    m_tracing->activateWindow();
}

void MainWindow::OnTimer(int id)
{
    m_controller.OnTimer(id);
    TellSoundTrouble();
    UpdateCommandUI();
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == kWaveDoneEvent) {
        m_controller.OnClipDone();
        TellSoundTrouble();
        UpdateCommandUI();
        return true;
    }
    return QMainWindow::event(e);
}

void MainWindow::OnSoundNews() { m_sound.Deliver(); }

void MainWindow::TellSoundTrouble()
{
    if (!IsIdle()) return;
    QString text;
    switch (m_sound.TakeTrouble()) {
    case OutputTrouble::NeverStarted:
        text = QStringLiteral("音声の出力が始まらないため、読経を止めました。\n出力先の機器を確かめてください。");
        break;
    case OutputTrouble::Stalled:
    case OutputTrouble::Lost:
        text = QStringLiteral("音声の出力が途切れたため、読経を止めました。");
        break;
    case OutputTrouble::None:
        break;
    }
    // The recitation does not start without sound, as ever; the user hears
    // why once, not at every try.
    if (text.isEmpty() && m_openFailed && !m_toldNoOutput) {
        m_toldNoOutput = true;
        text = QStringLiteral("音声を出力できません。\nサウンドの設定を確かめてください。");
    }
    m_openFailed = false;
    if (text.isEmpty()) return;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("soundTrouble"));
    box->open();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // The border does not size the window; where the window manager offers
    // it anyway, the normal size comes back.
    if (m_created && !isMaximized() && !isFullScreen() && !isMinimized() &&
        e->size() != FixedFrameSize()) {
        QTimer::singleShot(0, this, [this] {
            if (!isMaximized() && !isFullScreen() && !isMinimized() && size() != FixedFrameSize())
                resize(FixedFrameSize());
        });
    }
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // The tracing window goes with the program; it may ask first (about
    // strokes it could not store yet, also when it was closed with them),
    // and the program stays if told to.
    if (m_tracing && (m_tracing->isVisible() ? !m_tracing->close() : !m_tracing->MayClose())) {
        e->ignore();
        return;
    }
    EndSession();
    QMainWindow::closeEvent(e);
}

void MainWindow::EndSession()
{
    // A recitation cut short by the program's end still counts as practice.
    if (m_passStartedAt.isValid()) {
        const Passage p = m_controller.CurrentPassage();
        RecordPass(p.first, p.last, m_controller.PhrasesHeard(), false);
    }
    // The microphone closes and the recording is written to its end.
    m_listener.RecitationEnded();
    StopOutputForGood();
}

void MainWindow::StopOutputForGood()
{
    // The device must not read the clip's buffer once it is released.
    m_voice.ResetOutput();
    m_voice.CloseOutput();
    m_sound.StopForGood();
}

// RecitationHost

void MainWindow::SetTimer(int32_t id, int32_t milliseconds) { m_timers.SetTimer(id, milliseconds); }
void MainWindow::KillTimer(int32_t id) { m_timers.KillTimer(id); }

int32_t MainWindow::LoadVoiceClip(const std::string& path)
{
    // Made ready ahead when it was asked for; read here otherwise.
    const int32_t prepared = m_preparer.Take(path, m_controller.Options(), m_voice);
    if (prepared >= 0) return prepared;
    return ClipPreparer::Load(path, m_controller.Options(), m_voice);
}

void MainWindow::PrepareVoiceClip(const std::string& path) { m_preparer.Prepare(path, m_controller.Options()); }

int32_t MainWindow::LoadPracticeClip(const std::string& path, const ClipPlan& plan, ClipLayout& layout)
{
    StdioClipFile file;
    if (!file.OpenForReading(path)) return 0;
    uint32_t dataLength = 0;
    if (!ReadClipHeader(file, dataLength)) return 0;
    // Read at the first need, so that a start-up never waits for them.
    if (plan.beat && !m_beatSounds) m_beatSounds = LoadBeatSounds(ModuleDirectory());
    return m_voice.LoadChantingVoice(RequestFor(dataLength, m_controller.Options()), file, plan,
                                     m_beatSounds ? *m_beatSounds : BeatSounds{}, layout)
               ? 1
               : 0;
}

uint32_t MainWindow::OpenOutput(int32_t samplesPerSecond, int32_t bitsPerSample, int32_t channels)
{
    const uint32_t result = m_voice.OpenOutput(this, samplesPerSecond, bitsPerSample, channels);
    if (result != WaveResult::kOk) m_openFailed = true;
    return result;
}

int32_t MainWindow::Play(int64_t notBeforeUs) { return m_voice.PlayNotBefore(notBeforeUs); }
uint32_t MainWindow::ResetOutput() { return m_voice.ResetOutput(); }
void MainWindow::CloseOutput() { m_voice.CloseOutput(); }
AudioClock& MainWindow::Clock() { return m_sound; }

int32_t MainWindow::ColumnCount() { return m_view.ColumnCount(); }
void MainWindow::EraseColumn(int32_t n) { m_view.EraseColumn(n); }
void MainWindow::DrawColumn(int32_t n) { m_view.DrawColumn(n); }
void MainWindow::HighlightChar(int32_t n, int32_t k) { m_view.HighlightChar(n, k); }
void MainWindow::InvalidateView() { m_view.InvalidateAll(); }

bool MainWindow::IsMaximized() { return isMaximized(); }
// The view is redrawn even where the window manager leaves the size as it
// was, so the layout always follows the recitation state.
void MainWindow::Maximize()
{
    showMaximized();
    m_view.InvalidateAll();
}

void MainWindow::Restore()
{
    showNormal();
    m_view.InvalidateAll();
}

void MainWindow::ShowTitle(const std::string& pictureName, const std::string& soundName)
{
    m_title.ShowTitle(pictureName, soundName);
}

void MainWindow::HideTitle() { m_title.hide(); }
void MainWindow::ShowOverlay() { m_overlay.ShowOverlay(); }
std::string MainWindow::ModuleDirectory() { return GetDataDirectory(); }

void MainWindow::PostWaveDone() { QCoreApplication::postEvent(this, new QEvent(kWaveDoneEvent)); }

void MainWindow::PassStarted()
{
    m_passStartedAt = QDateTime::currentDateTime();
    m_listener.PassStarted(m_passStartedAt, PracticeRecord::Timestamp(m_passStartedAt), m_controller.CurrentPassage(),
                           m_controller.Options());
}

void MainWindow::RecitationEnded() { m_listener.RecitationEnded(); }

void MainWindow::PassEnded(int32_t firstPhrase, int32_t lastPhrase, int32_t phrasesHeard, bool completed)
{
    RecordPass(firstPhrase, lastPhrase, phrasesHeard, completed);
}

void MainWindow::RecordPass(int32_t firstPhrase, int32_t lastPhrase, int32_t phrasesHeard, bool completed)
{
    if (!m_passStartedAt.isValid()) return;
    const RecitationOptions& o = m_controller.Options();
    RecitationEntry entry;
    entry.startedAt = m_passStartedAt;
    entry.endedAt = QDateTime::currentDateTime();
    entry.firstPhrase = firstPhrase;
    entry.lastPhrase = lastPhrase;
    entry.phrasesHeard = phrasesHeard;
    entry.completed = completed;
    entry.speed = o.speedSwitch ? o.speedValue : 10;
    entry.echo = o.echoSwitch;
    entry.pause = o.pauseValue;
    m_passStartedAt = QDateTime();
    entry.recording = m_listener.PassEnded();
    // A record that cannot be written keeps the row for later and never
    // holds up the recitation.
    m_record.Add(entry);
}
