#pragma once
// The main window: menu, toolbar and the background view, the recitation
// controller's host, and the owner of the title window, the desktop overlay
// and the wave device.
#include <QEvent>
#include <QMainWindow>
#include <QToolBar>
#include <map>
#include <memory>
#include <optional>

#include "core/CommandIds.h"
#include "core/RecitationController.h"
#include "core/RecitationHost.h"
#include "platform/CommandRegistry.h"
#include "platform/SettingsStore.h"
#include "audio/ClipPreparer.h"
#include "audio/SoundSystem.h"
#include "audio/VoiceBuffer.h"
#include "audio/WaveNotifyTarget.h"
#include "overlay/CopyingOverlay.h"
#include "recitation/RecitationView.h"
#include "record/PracticeRecord.h"
#include "platform/WindowTimers.h"
#include "title/TitleWindow.h"
#include "listening/RecitationListener.h"

class DescriptorWatch;
class QAction;
class TracingWindow;

class MainWindow : public QMainWindow, public RecitationHost, public WaveNotifyTarget {
    Q_OBJECT
public:
    // The client area below the menu bar, toolbar included.
    static constexpr int kClientWidth = 727;
    static constexpr int kClientHeight = 457;

    MainWindow();
    ~MainWindow() override;

    // Builds the window: menu, toolbar, view, title window, overlay, and
    // starts the title timer. False when the view or the toolbar fails.
    bool LoadFrame();

    // Runs a command by number, as the menu and the toolbar do.
    void OnCommand(int id);
    // The enabled and checked state of a command by its update rule.
    CommandState CommandStateOf(int id) const;
    // Applies every update rule to the menu items and toolbar buttons.
    void UpdateCommandUI();

    void OnStart();
    void OnStop() { m_controller.OnStop(); }
    void OnEcho();
    void OnSpeed();
    void OnPause();
    // The loudness of the wooden fish and the bell.
    void OnBeatLevel();
    void OnDesktop();
    // Practising: the record window, choosing a passage on the idle page
    // with the mouse or the keys (Esc: the whole sutra again), and Space to
    // start and stop.
    void OnRecord();
    void OnPhraseChosen(int phrase, PassageChoice choice);
    void OnEscape();
    void OnSpace();
    PracticeRecord& Record() { return m_record; }
    // Opens the tracing window (made on first use), or brings it forward.
    void OnTracing();
    // The tracing window, once opened; null before.
    TracingWindow* Tracing() const { return m_tracing.get(); }

    RecitationController& Controller() { return m_controller; }
    const RecitationController& Controller() const { return m_controller; }
    RecitationView& View() { return m_view; }
    TitleWindow& Title() { return m_title; }
    CopyingOverlay& Overlay() { return m_overlay; }
    VoiceBuffer& Voice() { return m_voice; }
    WindowTimers& Timers() { return m_timers; }
    QAction* ActionOf(int id) const;
    QToolBar& ToolBar() { return m_toolBar; }

    // RecitationHost
    void SetTimer(int32_t id, int32_t milliseconds) override;
    void KillTimer(int32_t id) override;
    int32_t LoadVoiceClip(const std::string& path) override;
    int32_t LoadPracticeClip(const std::string& path, const ClipPlan& plan, ClipLayout& layout) override;
    void PrepareVoiceClip(const std::string& path) override;
    uint32_t OpenOutput(int32_t samplesPerSecond, int32_t bitsPerSample, int32_t channels) override;
    int32_t Play(int64_t notBeforeUs) override;
    uint32_t ResetOutput() override;
    void CloseOutput() override;
    AudioClock& Clock() override;
    int32_t ColumnCount() override;
    void EraseColumn(int32_t n) override;
    void DrawColumn(int32_t n) override;
    void HighlightChar(int32_t n, int32_t k) override;
    void InvalidateView() override;
    bool IsMaximized() override;
    void Maximize() override;
    void Restore() override;
    void ShowTitle(const std::string& pictureName, const std::string& soundName) override;
    void HideTitle() override;
    void ShowOverlay() override;
    std::string ModuleDirectory() override;
    void PassStarted() override;
    void PassEnded(int32_t firstPhrase, int32_t lastPhrase, int32_t phrasesHeard, bool completed) override;
    void RecitationEnded() override;
    RecitationListener& Listener() { return m_listener; }

    // WaveNotifyTarget: queues the clip-done event for the GUI thread.
    void PostWaveDone() override;

    // The event type that stands for the device's buffer-done message.
    static const QEvent::Type kWaveDoneEvent;

    // Stops and closes the output, so that the device reads no buffer of
    // ours any more: before the window goes, or the program ends.
    void StopOutputForGood();
    // The program ends (the window closes, or a signal asks it to): a
    // recitation cut short is written to the record, then the output stops.
    void EndSession();
    SoundSystem& Sound() { return m_sound; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ReadSettings();
    // Declares every command of the window, in the order of its menus.
    void CreateMenu();
    bool CreateToolBar();
    bool IsIdle() const;
    void OnTimer(int id);
    QSize FixedFrameSize() const;
    void ChoosePassage(const Passage& passage);
    void RecordPass(int32_t firstPhrase, int32_t lastPhrase, int32_t phrasesHeard, bool completed);
    // News of the sound output on the GUI thread: done notifications, and
    // a word to the user when a recitation ended because no sound came.
    void OnSoundNews();
    void TellSoundTrouble();

    // Owned in this order and released in the reverse one; the settings
    // store and the timers come first, since the others use them.
    SettingsStore m_profile;
    WindowTimers m_timers;
    RecitationController m_controller;
    QToolBar m_toolBar;
    RecitationView m_view;
    TitleWindow m_title;
    CopyingOverlay m_overlay;
    // The sound hardware; before the wave device, which uses it to the end.
    SoundSystem m_sound;
    VoiceBuffer m_voice;
    // The microphone while reciting; it closes before the wave device goes.
    RecitationListener m_listener{m_voice};
    ClipPreparer m_preparer{m_profile};
    std::vector<std::unique_ptr<DescriptorWatch>> m_soundWatches;
    // An open of the output failed since the user was last told; told once
    // per run of the program that no output could be opened.
    bool m_openFailed = false;
    bool m_toldNoOutput = false;

    // The record of practice and the start of the pass under way (invalid
    // when none is).
    PracticeRecord m_record;
    QDateTime m_passStartedAt;

    // The wooden fish and the bell, once the beat has needed them.
    std::optional<BeatSounds> m_beatSounds;

    CommandRegistry m_commands{this};
    std::unique_ptr<TracingWindow> m_tracing;
    bool m_created = false;
};
