#pragma once
// The recordings in the record window: each with its date, passage, length,
// size and what became of its recitation; played with the text, its pace
// charted, or deleted after asking. Says where the recordings are kept and
// that they go nowhere else.
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "listening/RecordingList.h"

class PracticeDatabase;
class Profile;
class QLabel;
class QPushButton;
class QTreeWidget;
class WaveOutputDevice;

class RecordingsPanel : public QWidget {
    Q_OBJECT
public:
    RecordingsPanel(PracticeDatabase& db, QString folder, Profile& profile, WaveOutputDevice& output,
                    QWidget* parent = nullptr);

    void Refresh();
    QTreeWidget& List() { return *m_list; }
    int Count() const { return static_cast<int>(m_entries.size()); }
    // The row's recording: play it with its text, chart its pace, delete it
    // (after asking, unless asked is given). False when nothing was done.
    bool PlaySelected();
    bool ChartSelected();
    bool DeleteSelected();
    // Asks whether to delete; the message box unless a test answers.
    void SetAsk(std::function<bool(const QString& question)> ask) { m_ask = std::move(ask); }
    // Whether a recitation runs: then nothing is played, for the microphone
    // would hear it and the voice holds the sound.
    void SetReciting(std::function<bool()> reciting) { m_reciting = std::move(reciting); }
    QString TroubleText() const;
    QString NoteText() const;

    // What the title line of a recording says: date, passage, speed, mode.
    static QString TitleOf(const RecordingTags& tags);

private:
    const RecordingEntry* Selected() const;
    void UpdateButtons();

    PracticeDatabase& m_db;
    QString m_folder;
    Profile& m_profile;
    WaveOutputDevice& m_output;
    std::vector<RecordingEntry> m_entries;
    QTreeWidget* m_list = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_trouble = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_chart = nullptr;
    QPushButton* m_delete = nullptr;
    std::function<bool(const QString&)> m_ask;
    std::function<bool()> m_reciting;
};
