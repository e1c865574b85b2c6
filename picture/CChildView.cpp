/*
 * Paints the widget plain white, counts the whole 114-pixel columns that fit its width, and
 * accepts a single command, the picture settings.
 */
#include "picture/CChildView.h"

#include <QPainter>

CChildView::CChildView(Profile& profile, const RecitationStateSource& recitation, QWidget* parent)
    : QWidget(parent), m_profile(profile), m_recitation(recitation)
{
    setFocusPolicy(Qt::StrongFocus);
}

CChildView::~CChildView() = default;

int CChildView::ColumnCount() const { return width() / 114; }
void CChildView::EraseColumn(int) {}
void CChildView::DrawColumn(int) {}
void CChildView::HighlightChar(int, int) {}
void CChildView::InvalidateAll() { update(); }

bool CChildView::OnCommand(int id) { return id == Command::kPictureSettings; }

// For another id it returns false and leaves state as it came, so the caller can tell the view
// decided nothing.
bool CChildView::OnUpdateCommand(int id, CommandState& state) const
{
    if (id != Command::kPictureSettings) return false;
    state.enabled = true;
    return true;
}

void CChildView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}
