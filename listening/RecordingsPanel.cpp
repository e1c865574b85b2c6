/*
 * Shows the recordings of one folder as a list and plays, charts or deletes the selected one.
 * Refresh() reads the folder and the practice record anew and fills m_entries and the list in the
 * same order, so that a row's number is also its index in m_entries. The three actions start from
 * Selected(), which relies on that order, and read the file again when they need its samples.
 * Failures are told in the m_trouble label below the list.
 */
#include "listening/RecordingsPanel.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "listening/FollowAnalysis.h"
#include "listening/PaceChartWindow.h"
#include "listening/PaceFigures.h"
#include "listening/PlaybackWindow.h"
#include "listening/RecordingLinks.h"

namespace {

constexpr int kRate = 11025;

// From 1048576 bytes on, megabytes with one decimal; below that, kilobytes rounded up, so that 1
// byte shows as 1 KB and 1536 bytes as 2 KB.
QString Size(uint64_t bytes)
{
    if (bytes >= 1024 * 1024) return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

// Rounds to the nearest second by adding half a second, 5512 samples: 16537 samples give 0:01,
// 16538 give 0:02, and 661500 give 1:00.
QString Length(int64_t samples)
{
    const int64_t seconds = (samples + kRate / 2) / kRate;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Passage(const RecordingTags& t)
{
    return t.first == t.last ? QStringLiteral("第%1句").arg(t.first) : QStringLiteral("第%1〜%2句").arg(t.first).arg(t.last);
}

QString Mode(const RecordingTags& t)
{
    // Following is named ahead of the voice, so a followed recitation reads the same whether or
    // not the voice sounded.
    if (t.follow) return QStringLiteral("追唱");
    return t.voice ? QStringLiteral("声あり") : QStringLiteral("声なし");
}

QString When(const RecordingTags& t)
{
    const QDateTime at = QDateTime::fromString(QString::fromStdString(t.started), Qt::ISODate);
    // A start that is missing or can't be parsed shows as a dash, and the recording is listed all
    // the same.
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("—");
}

}  // namespace

// Keeps references to the database, the profile and the output, which must therefore outlive the
// panel. The widgets belong to the panel through Qt's parent chain.
RecordingsPanel::RecordingsPanel(PracticeDatabase& db, QString folder, Profile& profile, WaveOutputDevice& output,
                                 QWidget* parent)
    : QWidget(parent), m_db(db), m_folder(std::move(folder)), m_profile(profile), m_output(output)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("録音"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(6);
    m_list->setHeaderLabels({QStringLiteral("日時"), QStringLiteral("句"), QStringLiteral("長さ"),
                             QStringLiteral("大きさ"), QStringLiteral("様子"), QStringLiteral("記録")});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->setMinimumHeight(120);
    layout->addWidget(m_list);
    m_trouble = new QLabel(this);
    m_trouble->setWordWrap(true);
    m_trouble->setStyleSheet(QStringLiteral("color: #a02010;"));
    m_trouble->hide();
    layout->addWidget(m_trouble);
    auto* row = new QHBoxLayout;
    m_play = new QPushButton(QStringLiteral("文字と一緒に再生(&P)..."), this);
    m_chart = new QPushButton(QStringLiteral("ペース(&C)..."), this);
    m_delete = new QPushButton(QStringLiteral("削除(&D)..."), this);
    row->addWidget(m_play);
    row->addWidget(m_chart);
    row->addStretch(1);
    row->addWidget(m_delete);
    layout->addLayout(row);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setText(QStringLiteral("録音はこのコンピューターの「%1」にだけ置かれ、ほかへ送られることはありません。")
                        .arg(QDir::toNativeSeparators(m_folder)));
    layout->addWidget(m_note);

    connect(m_play, &QPushButton::clicked, this, [this] { PlaySelected(); });
    connect(m_chart, &QPushButton::clicked, this, [this] { ChartSelected(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &RecordingsPanel::UpdateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { PlaySelected(); });
    // No is the default button, so pressing Enter by reflex deletes nothing. SetAsk() can replace
    // this question.
    m_ask = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("録音の削除"), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // Comes last because it fills the list and sets the buttons made above.
    Refresh();
}

void RecordingsPanel::Refresh()
{
    // An empty folder name means there is no place for recordings; the list is then simply empty.
    m_entries = m_folder.isEmpty() ? std::vector<RecordingEntry>{} : RecordingList::In(m_folder.toStdString());
    const std::map<QString, LinkedRecitation> links = RecordingLinks::Read(m_db);
    m_list->clear();
    for (const RecordingEntry& e : m_entries) {
        const RecordingTags& t = e.summary.tags;
        QString length = QStringLiteral("—");
        if (e.summary.samples) {
            // The summary knows the length, so the samples need not be read. Only a file without
            // one is read whole below, which takes longer; if that fails too, the dash stays.
            length = Length(*e.summary.samples);
        } else if (const std::optional<Recording> whole = RecordingReader::Read(e.path)) {
            // Cut short: its length is what it holds.
            length = Length(static_cast<int64_t>(whole->samples.size()));
        }
        QString recitation = QStringLiteral("記録なし");
        // Recitations are matched by the file's name without its folder, the same key
        // DeleteSelected() uses to forget the link.
        const auto link = links.find(QString::fromStdString(e.name));
        if (link != links.end())
            recitation = link->second.completed ? QStringLiteral("完了")
                                                : QStringLiteral("途中まで（%1句）").arg(link->second.phrasesHeard);
        auto* item = new QTreeWidgetItem({When(t), Passage(t), length, Size(e.bytes), Mode(t), recitation});
        item->setData(0, Qt::UserRole, QString::fromStdString(e.path));
        m_list->addTopLevelItem(item);
    }
    // The hint is a row of its own without flags, so it can't be selected. m_entries stays empty,
    // which is how Selected() tells it from a recording.
    if (m_entries.empty()) {
        auto* item = new QTreeWidgetItem({QStringLiteral("録音はまだありません（読経 ▸ 録音）")});
        item->setFlags(Qt::NoItemFlags);
        m_list->addTopLevelItem(item);
    } else {
        m_list->setCurrentItem(m_list->topLevelItem(0));
    }
    UpdateButtons();
}

// Turns the current row into its entry, or null when there is none. The pointer leads into
// m_entries and holds only until the next Refresh(). Sorting the list or adding other rows to it
// would break the match between row and index.
const RecordingEntry* RecordingsPanel::Selected() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item || m_entries.empty()) return nullptr;
    const int row = m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    if (row < 0 || row >= static_cast<int>(m_entries.size())) return nullptr;
    return &m_entries[static_cast<size_t>(row)];
}

void RecordingsPanel::UpdateButtons()
{
    const bool any = Selected() != nullptr;
    for (QPushButton* b : {m_play, m_chart, m_delete}) b->setEnabled(any);
}

QString RecordingsPanel::TitleOf(const RecordingTags& t)
{
    // The speed is kept in tenths, so 12 shows as 1.2. Date and passage go in with one arg() call,
    // so neither can be mistaken for a placeholder of the other.
    QString title = QStringLiteral("%1 ・%2 ・速さ %3").arg(When(t), Passage(t)).arg(t.speed / 10.0, 0, 'f', 1);
    return title + QStringLiteral(" ・") + Mode(t);
}

bool RecordingsPanel::PlaySelected()
{
    const RecordingEntry* e = Selected();
    if (!e) return false;
    // Without a callback from SetReciting() nothing counts as a running recitation.
    if (m_reciting && m_reciting()) {
        m_trouble->setText(QStringLiteral("読経の間は再生できません。"));
        m_trouble->show();
        return false;
    }
    std::string error;
    std::optional<Recording> recording = RecordingReader::Read(e->path, &error);
    if (!recording) {
        m_trouble->setText(QStringLiteral("この録音は読めません（%1）。").arg(QString::fromStdString(error)));
        m_trouble->show();
        return false;
    }
    // The analysis and the title are taken first, because the recording is moved into the window
    // right after.
    FollowAnalysis analysis = FollowAnalysis::Of(*recording);
    const QString title = TitleOf(recording->tags);
    PlaybackWindow window(std::move(*recording), std::move(analysis), title, m_profile, m_output, this);
    window.Play();
    // Blocks until the window is closed, so the window can live on the stack together with the
    // recording it was given.
    window.exec();
    return true;
}

bool RecordingsPanel::ChartSelected()
{
    const RecordingEntry* e = Selected();
    if (!e) return false;
    std::string error;
    const std::optional<Recording> recording = RecordingReader::Read(e->path, &error);
    if (!recording) {
        m_trouble->setText(QStringLiteral("この録音は読めません（%1）。").arg(QString::fromStdString(error)));
        m_trouble->show();
        return false;
    }
    // Needs no check for a running recitation, as PlaySelected() does: the chart makes no sound.
    const PaceFigures figures = PaceFigures::Of(FollowAnalysis::Of(*recording));
    PaceChartWindow window(figures, TitleOf(recording->tags), this);
    window.exec();
    return true;
}

bool RecordingsPanel::DeleteSelected()
{
    const RecordingEntry* e = Selected();
    if (!e) return false;
    const QString name = QString::fromStdString(e->name);
    if (!m_ask(QStringLiteral("この録音を削除しますか？\n%1\n削除した録音は元に戻せません。").arg(TitleOf(e->summary.tags))))
        return false;
    // The file goes first and its link only after that, so that a failed deletion leaves the row
    // with its recitation.
    if (!RecordingList::Delete(e->path)) {
        m_trouble->setText(QStringLiteral("録音を削除できませんでした。"));
        m_trouble->show();
        return false;
    }
    RecordingLinks::Forget(m_db, name);
    m_trouble->hide();
    // Replaces m_entries, so e must not be used from here on.
    Refresh();
    return true;
}

QString RecordingsPanel::NoteText() const { return m_note->text(); }
// isHidden() asks about the label itself, so the message is also returned while the panel as a
// whole is not on the screen.
QString RecordingsPanel::TroubleText() const { return m_trouble->isHidden() ? QString() : m_trouble->text(); }
