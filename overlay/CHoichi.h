#pragma once
// The copying mode: a borderless window over the whole screen that writes
// the sutra over a capture of the desktop. (Placeholder until it lands.)
#include <QWidget>

class CHoichi : public QWidget {
    Q_OBJECT
public:
    CHoichi() = default;
    virtual bool Create(QWidget* owner)
    {
        m_owner = owner;
        return true;
    }
    // Shows the overlay; a key or a click hides it and brings the owner back.
    virtual void ShowOverlay()
    {
        if (m_owner) m_owner->show();
    }

private:
    QWidget* m_owner = nullptr;
};
