/*
 * Stands between the main window and the listening session, turning the recitation's options into
 * a session and the session's troubles into menu texts. RecitationStarting opens the session,
 * PassStarted and PassEnded bracket each recording within it, and RecitationEnded closes it.
 * Meanwhile captured sound wakes the object through a posted event, which drains the session, and
 * a timer asks the session for trouble four times a second.
 */
#include "listening/RecitationListener.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>

#include "audio/VoiceBuffer.h"
#include "core/OptionTable.h"
#include "listening/RecordingsFolder.h"

namespace {

const QEvent::Type kCapturedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RecitationListener::RecitationListener(VoiceBuffer& voice, QObject* parent)
    : QObject(parent), m_voice(voice), m_session(voice)
{
    // The capture wakes this object through the GUI thread's queue.
    m_session.SetWake([this] { QCoreApplication::postEvent(this, new QEvent(kCapturedEvent)); });
    m_check.setInterval(250);
    connect(&m_check, &QTimer::timeout, this, [this] {
        const ListeningSession::Trouble trouble = m_session.Check(SteadyNs());
        // Silence is not passed on: saying None here would wipe an earlier trouble from the items
        // within a quarter of a second.
        if (trouble != ListeningSession::Trouble::None) Say(trouble, m_wantRecord, m_wantFollow);
        if (!m_session.Active()) m_check.stop();
    });
}

// The wake function holds this object's address, so the session ends before anything is torn down.
RecitationListener::~RecitationListener() { m_session.End(); }

void RecitationListener::SetItems(QAction* record, QAction* follow)
{
    m_recordItem = record;
    m_followItem = follow;
    // The plain texts are kept because the items' own texts later carry the trouble. Each new
    // sentence is built from these and replaces the last one.
    if (record) m_recordText = record->text();
    if (follow) m_followText = follow->text();
}

void RecitationListener::SetOnAdvance(std::function<void(int)> onAdvance)
{
    m_session.SetOnAdvance([this, onAdvance = std::move(onAdvance)](int steps) {
        if (onAdvance) onAdvance(steps);
        // Marked after the callback returns, so the time taken includes the window's work of
        // lighting.
        m_session.MarkLit(SteadyNs());
    });
}

QString RecitationListener::Folder() const { return m_folder.isEmpty() ? RecordingsFolder() : m_folder; }

bool RecitationListener::RecitationStarting(const RecitationOptions& o)
{
    m_wantRecord = o.recordOption == 1;
    m_wantFollow = o.followOption == 1;
    if (!m_wantRecord && !m_wantFollow) {
        // Wanting neither is no failure: any session left from before is ended and the recitation
        // may start.
        m_session.End();
        return true;
    }
    ListeningSession::Trouble trouble = ListeningSession::Trouble::None;
    if (!m_session.Begin(m_wantRecord, m_wantFollow, &trouble)) {
        // The sentence goes only on the items whose option was on.
        Say(trouble, m_wantRecord, m_wantFollow);
        return false;
    }
    // All is well again.
    Say(ListeningSession::Trouble::None, true, true);
    m_check.start();
    return true;
}

void RecitationListener::PassStarted(const QDateTime& start, const QString& startText, const Passage& passage,
                                     const RecitationOptions& o)
{
    if (!m_session.Active()) return;
    RecordingTags tags;
    tags.first = passage.first;
    tags.last = passage.last;
    // With the speed switch off, the recording is tagged with the lowest speed value, not the one
    // left in the options.
    tags.speed = o.speedSwitch ? o.speedValue : Option::kSpeedValue.minimum;
    tags.pause = o.pauseValue;
    tags.follow = m_session.Following();
    // The voice counts as sounding only when neither voice-off nor following is set.
    tags.voice = o.voiceOffOption == 0 && o.followOption == 0;
    tags.started = startText.toStdString();
    QString path;
    if (m_session.Recording()) {
        const QString folder = Folder();
        if (folder.isEmpty()) {
            // The path stays empty and the session is still told of the pass, so following does
            // not depend on the folder.
            Say(ListeningSession::Trouble::CannotCreate, true, false);
        } else {
            path = NewRecordingPath(folder, start);
        }
    }
    ListeningSession::Trouble trouble = ListeningSession::Trouble::None;
    // A refusal without a trouble is passed over in silence. Any trouble from here concerns the
    // recording, so the follow item is left alone.
    if (!m_session.PassStarted(path.toStdString(), tags, {passage.first, passage.last, tags.speed, tags.pause}, &trouble) &&
        trouble != ListeningSession::Trouble::None)
        Say(trouble, true, false);
}

QString RecitationListener::PassEnded() { return QString::fromStdString(m_session.PassEnded()); }

void RecitationListener::RecitationEnded()
{
    m_session.End();
    m_check.stop();
    // Asked once more after End, as the timer is stopped and would no longer report a trouble that
    // came up at the close.
    const ListeningSession::Trouble trouble = m_session.Check(SteadyNs());
    if (trouble != ListeningSession::Trouble::None) Say(trouble, m_wantRecord, false);
}

bool RecitationListener::event(QEvent* e)
{
    if (e->type() == kCapturedEvent) {
        m_session.Drain();
        return true;
    }
    return QObject::event(e);
}

QString RecitationListener::Sentence(ListeningSession::Trouble trouble) const
{
    using T = ListeningSession::Trouble;
    switch (trouble) {
    case T::None: return {};
    case T::NoMicrophone: return QStringLiteral("マイクがありません");
    case T::NoSuchMicrophone: return QStringLiteral("設定のマイクがありません");
    case T::MicrophoneBusy: return QStringLiteral("マイクを開けません");
    case T::MicrophoneLost: return QStringLiteral("マイクが途切れました");
    case T::CannotCreate: return QStringLiteral("録音を保存できません");
    case T::CannotWrite: return QStringLiteral("録音を書き込めません");
    }
    // Reached only by a value outside the named ones, which then reads as no trouble.
    return {};
}

void RecitationListener::Say(ListeningSession::Trouble trouble, bool record, bool follow)
{
    // None gives an empty sentence, which clears the trouble and restores the item's own text.
    const QString sentence = Sentence(trouble);
    if (record) {
        m_recordTrouble = sentence;
        ShowOn(m_recordItem, m_recordText, sentence);
    }
    if (follow) {
        m_followTrouble = sentence;
        ShowOn(m_followItem, m_followText, sentence);
    }
}

void RecitationListener::ShowOn(QAction* item, const QString& text, const QString& trouble)
{
    // The items are held by QPointer, so one already deleted arrives here as null.
    if (!item) return;
    // Both parts are filled in by one call, so a %2 within the item's text is not taken for the
    // place of the trouble.
    item->setText(trouble.isEmpty() ? text : QStringLiteral("%1（%2）").arg(text, trouble));
    item->setStatusTip(trouble);
    item->setToolTip(trouble.isEmpty() ? text : trouble);
}
