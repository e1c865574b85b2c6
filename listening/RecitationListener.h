#pragma once
// The main window's ear: while a recitation runs with 録音 or 追唱 on, it
// opens the microphone, names each pass's recording by the pass's start and
// writes it into the recordings folder, and hands the follower's steps to
// the window. What goes wrong is said on the 録音 and 追唱 menu items
// themselves (no microphone, the file cannot be written), and the recitation
// goes on without it.
#include <QAction>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "core/Passage.h"
#include "core/RecitationOptions.h"
#include "listening/ListeningSession.h"

class VoiceBuffer;

class RecitationListener : public QObject {
    Q_OBJECT
public:
    explicit RecitationListener(VoiceBuffer& voice, QObject* parent = nullptr);
    ~RecitationListener() override;

    // The items that say why they cannot do their part.
    void SetItems(QAction* record, QAction* follow);
    // A step of the learner: the window lights that many characters more.
    void SetOnAdvance(std::function<void(int steps)> onAdvance);

    // Start: the microphone opens when the options want it. False when they
    // want it and it cannot be had.
    bool RecitationStarting(const RecitationOptions& options);
    // A pass begins at start (startText: as the practice record writes it),
    // through passage, with these options.
    void PassStarted(const QDateTime& start, const QString& startText, const Passage& passage,
                     const RecitationOptions& options);
    // The pass ended: the name of its recording in the folder, or empty.
    QString PassEnded();
    void RecitationEnded();

    // Whether the highlight follows the learner in the recitation under way.
    bool Following() const { return m_session.Active() && m_session.Following(); }
    ListeningSession& Session() { return m_session; }
    // Where the recordings go; the recordings folder unless a test says.
    void SetFolder(const QString& folder) { m_folder = folder; }
    QString Folder() const;
    // What the items say now, after their own text (empty when all is well).
    QString RecordTrouble() const { return m_recordTrouble; }
    QString FollowTrouble() const { return m_followTrouble; }

protected:
    bool event(QEvent* e) override;

private:
    void Say(ListeningSession::Trouble trouble, bool record, bool follow);
    void ShowOn(QAction* item, const QString& text, const QString& trouble);
    QString Sentence(ListeningSession::Trouble trouble) const;

    VoiceBuffer& m_voice;
    ListeningSession m_session;
    QTimer m_check;
    QPointer<QAction> m_recordItem;
    QPointer<QAction> m_followItem;
    QString m_recordText, m_followText;
    QString m_recordTrouble, m_followTrouble;
    QString m_folder;
    bool m_wantRecord = false;
    bool m_wantFollow = false;
};
