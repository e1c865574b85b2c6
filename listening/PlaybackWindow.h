#pragma once
// A recording played back with its text: the sutra page as a recitation
// shows it, each character lighting when the learner began it (the follow
// analysis of the recording), on the output's clock, so that the learner
// sees where they hurried and where they hesitated.
#include <QDialog>
#include <QTimer>
#include <vector>

#include "audio/WaveDevice.h"
#include "audio/WaveNotifyTarget.h"
#include "core/Profile.h"
#include "core/RecitationStateSource.h"
#include "listening/FollowAnalysis.h"
#include "listening/RecordingReader.h"

class QLabel;
class QPushButton;
class RecitationView;

class PlaybackWindow : public QDialog, private RecitationStateSource, private WaveNotifyTarget {
    Q_OBJECT
public:
    PlaybackWindow(Recording recording, FollowAnalysis analysis, const QString& title, Profile& profile,
                   WaveOutputDevice& output, QWidget* parent = nullptr);
    ~PlaybackWindow() override;

    // Plays from the start; false, saying why on the window, when the sound
    // cannot be had (a recitation holds it, or there is no device).
    bool Play();
    void Stop();
    bool Playing() const { return m_playing; }

    RecitationView& View() { return *m_view; }
    // The places of the passage lit so far.
    int Lit() const { return m_next; }
    QString StatusText() const;

protected:
    bool event(QEvent* e) override;
    void reject() override;

private:
    // RecitationStateSource: the page of a recitation, at the phrase played.
    int32_t RecitationState() const override { return 2; }
    int32_t CurrentPhrase() const override { return m_phrase; }
    int32_t StartPhrase() const override { return m_analysis.passage.first; }
    int32_t LastPhrase() const override { return m_analysis.passage.last; }
    // WaveNotifyTarget: the recording has been played, or cut off.
    void PostWaveDone() override;

    void Tick();
    // Stops the output and the clock; Stop also expects the notice that
    // the cut-off buffer will still send.
    void Halt();
    void ShowTime(int64_t heardSample);

    Recording m_recording;
    FollowAnalysis m_analysis;
    std::vector<uint8_t> m_bytes;  // what the output reads while it plays
    Profile& m_profile;
    WaveOutputDevice& m_output;
    RecitationView* m_view = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer m_timer;
    bool m_playing = false;
    int m_stale = 0;  // notices still to come of buffers cut off
    int m_phrase = 0;
    int m_next = 0;  // the next place to light
};
