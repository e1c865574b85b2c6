#pragma once
// The main frame's only pane: white with the whole sutra while idle, the
// background picture with the phrase columns during a recitation.
// (Placeholder until the text view lands: it paints white.)
#include <QWidget>

#include "app/CommandIds.h"
#include "app/Profile.h"
#include "app/RecitationController.h"

class CChildView : public QWidget {
    Q_OBJECT
public:
    CChildView(Profile& profile, const RecitationStateSource& recitation, QWidget* parent = nullptr);
    ~CChildView() override;

    int ColumnCount() const;
    void EraseColumn(int n);
    void DrawColumn(int n);
    void HighlightChar(int n, int k);
    // Redraws the whole view in the layout the recitation state chooses.
    void InvalidateAll();

    // Commands are offered to the view first; true when it handled one.
    bool OnCommand(int id);
    bool OnUpdateCommand(int id, CommandState& state) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Profile& m_profile;
    const RecitationStateSource& m_recitation;
};
