#pragma once
// The title window: a small framed child window centred over the main
// window that shows the title picture for a few seconds after start-up.
// (Placeholder until the title screen lands.)
#include <QFrame>
#include <functional>
#include <string>

class CBmpWnd : public QFrame {
    Q_OBJECT
public:
    CBmpWnd() = default;
    // Plays a sound file asynchronously; set by the main frame.
    void SetSoundPlayer(std::function<void(const std::string&)> player) { m_playSound = std::move(player); }
    virtual bool Create(QWidget* parent)
    {
        setParent(parent);
        hide();
        return true;
    }
    virtual void ShowTitle(const std::string&, const std::string&) {}

private:
    std::function<void(const std::string&)> m_playSound;
};
