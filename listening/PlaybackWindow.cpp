/*
 * Plays the recording as one block of bytes and lights the text by asking the output, on a timer,
 * how much has been heard. Play opens the device, writes the block and starts the timer; Tick
 * moves m_next forward through the places; Halt undoes what Play set up. The output reports the
 * end of a block through PostWaveDone, which becomes an event on this window. Since that notice
 * may arrive after a newer playback has begun, m_stale counts the ones to ignore.
 */
#include "listening/PlaybackWindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/OptionTable.h"
#include "recitation/RecitationView.h"

namespace {

const QEvent::Type kPlayedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kRate = 11025;

QString Clock(int64_t samples)
{
    // Part seconds are dropped: 826875 samples are 75 seconds and read 1:15.
    const int64_t seconds = samples / kRate;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

PlaybackWindow::PlaybackWindow(Recording recording, FollowAnalysis analysis, const QString& title, Profile& profile,
                               WaveOutputDevice& output, QWidget* parent)
    : QDialog(parent),
      m_recording(std::move(recording)),
      m_analysis(std::move(analysis)),
      m_profile(profile),
      m_output(output)
{
    setWindowTitle(QStringLiteral("録音の再生"));
    m_phrase = m_analysis.passage.first;
    m_bytes.resize(m_recording.samples.size() * 2);
    for (size_t i = 0; i < m_recording.samples.size(); ++i) {
        // Sixteen-bit samples are laid out low byte first, whatever the machine's own order. Going
        // through the unsigned type keeps the bit pattern: -2 becomes 0xFFFE, written as FE, FF.
        const auto u = static_cast<uint16_t>(m_recording.samples[i]);
        m_bytes[2 * i] = static_cast<uint8_t>(u & 0xFF);
        m_bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }

    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(title, this);
    layout->addWidget(caption);
    // The view takes this window as its state source and asks it for the phrase, so m_phrase and
    // m_analysis are set before it is made.
    m_view = new RecitationView(profile, *this, this);
    m_view->setFixedSize(727, 420);
    layout->addWidget(m_view);
    auto* row = new QHBoxLayout;
    m_status = new QLabel(this);
    row->addWidget(m_status, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_play = buttons->addButton(QStringLiteral("再生(&P)"), QDialogButtonBox::ActionRole);
    m_stop = buttons->addButton(QStringLiteral("停止(&S)"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    connect(m_play, &QPushButton::clicked, this, [this] { Play(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(buttons);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_stop->setEnabled(false);
    ShowTime(0);
    m_view->InvalidateAll();

    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &PlaybackWindow::Tick);
}

// The output reads from m_bytes, so it has to be stopped before the members go.
PlaybackWindow::~PlaybackWindow() { Stop(); }

bool PlaybackWindow::Play()
{
    // A playback under way is cut off first, so Play also serves as a restart.
    Stop();
    WaveFormat format;
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSec = kRate;
    format.avgBytesPerSec = 2 * kRate;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    const uint32_t opened = m_output.Open(Option::kOutputDevice.Read(m_profile), format, this);
    if (opened != WaveResult::kOk) {
        m_status->setText(opened == WaveResult::kAllocated ? QStringLiteral("読経の間は再生できません。")
                                                           : QStringLiteral("音を出す装置がありません。"));
        return false;
    }
    // An empty recording ends the same way as a refused write. The device is closed again, because
    // Stop does nothing while m_playing is false and would not release it.
    if (m_bytes.empty() || m_output.Write(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()), -1) != WaveResult::kOk) {
        m_output.Close();
        m_status->setText(QStringLiteral("再生できませんでした。"));
        return false;
    }
    m_playing = true;
    m_next = 0;
    m_phrase = m_analysis.passage.first;
    m_view->InvalidateAll();
    m_play->setEnabled(false);
    m_stop->setEnabled(true);
    m_timer.start();
    return true;
}

void PlaybackWindow::Stop()
{
    // With nothing playing no notice is due, and counting one would swallow the real end of the
    // next playback.
    if (!m_playing) return;
    ++m_stale;
    Halt();
}

void PlaybackWindow::Halt()
{
    m_timer.stop();
    m_output.Reset();
    m_output.Close();
    m_playing = false;
    m_play->setEnabled(true);
    m_stop->setEnabled(false);
}

void PlaybackWindow::Tick()
{
    // A negative value gives no position to go by, so this tick changes nothing.
    const int64_t heardUs = m_output.HeardUs();
    if (heardUs < 0) return;
    const int64_t heard = heardUs * kRate / 1000000;
    ShowTime(heard);
    const auto& places = m_analysis.places;
    // Every character begun by now, in order; one never begun lights with
    // the next that was.
    size_t through = static_cast<size_t>(m_next);
    // With beginnings 100, none, 300 and 200 samples heard, only the first lights; at 300 the
    // other two light together. Places never begun after the last one that was stay unlit.
    for (size_t j = through; j < places.size(); ++j) {
        if (places[j].begun < 0) continue;
        if (places[j].begun > heard) break;
        through = j + 1;
    }
    for (size_t j = static_cast<size_t>(m_next); j < through; ++j) {
        const FollowAnalysis::Place& p = places[j];
        if (p.phrase != m_phrase) {
            // The phrase before is done: the page from this one.
            m_phrase = p.phrase;
            m_view->InvalidateAll();
        }
        m_view->HighlightChar(p.phrase, p.character);
    }
    m_next = static_cast<int>(through);
}

void PlaybackWindow::ShowTime(int64_t heardSample)
{
    const int64_t total = static_cast<int64_t>(m_recording.samples.size());
    // The clock is held at the recording's length should the output report more.
    m_status->setText(QStringLiteral("%1 / %2").arg(Clock(std::min(heardSample, total)), Clock(total)));
}

QString PlaybackWindow::StatusText() const { return m_status->text(); }

// Posting leaves the work to the window's own thread and keeps the output from being closed inside
// its own callback.
void PlaybackWindow::PostWaveDone() { QCoreApplication::postEvent(this, new QEvent(kPlayedEvent)); }

bool PlaybackWindow::event(QEvent* e)
{
    if (e->type() == kPlayedEvent) {
        if (m_stale > 0) {
            --m_stale;
        } else if (m_playing) {
            // Played to its end: whatever is still to light lights.
            Tick();
            // Tick needs the position, so it runs before the output is closed. Halt is used and
            // not Stop, since this buffer's notice has already come and must not be counted as
            // stale.
            Halt();
        }
        return true;
    }
    return QDialog::event(e);
}

void PlaybackWindow::reject()
{
    // Stops the sound however the dialog is dismissed, by button or by Escape.
    Stop();
    QDialog::reject();
}
