/*
 * Keeps one QAction per command number and routes its trigger through Run, which asks the state
 * rule again before calling the command. Afterwards UpdateAll copies every rule's answer to its
 * action, since one command may change the state of others.
 */
#include "platform/CommandRegistry.h"

#include <QAction>
#include <QWidget>

CommandRegistry::CommandRegistry(QWidget* owner) : m_owner(owner) {}

QAction* CommandRegistry::Declare(CommandDeclaration declaration)
{
    if (QAction* existing = Action(declaration.id)) return existing;
    auto* action = new QAction(declaration.text, m_owner);
    // Copied out because the lambda needs it and the declaration is moved into the map below.
    const int id = declaration.id;
    action->setData(id);
    action->setCheckable(declaration.checkable);
    // Menus show text and check marks only; the icons are the toolbar's.
    // A checkable item with an icon would show the icon sunken instead of
    // its check mark.
    action->setIconVisibleInMenu(false);
    if (!declaration.shortcut.isEmpty()) {
        action->setShortcut(declaration.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only while its action belongs to a widget, so the owner holds it even
        // if no menu does.
        m_owner->addAction(action);
    }
    QObject::connect(action, &QAction::triggered, m_owner, [this, id] { Run(id); });
    m_commands.emplace(id, Entry{std::move(declaration), action});
    return action;
}

QAction* CommandRegistry::Action(int id) const
{
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second.action;
}

const CommandDeclaration* CommandRegistry::Declaration(int id) const
{
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : &it->second.declaration;
}

CommandState CommandRegistry::StateOf(int id) const
{
    const CommandDeclaration* d = Declaration(id);
    if (!d) return {false, false};
    return d->state ? d->state() : CommandState{};
}

void CommandRegistry::Run(int id)
{
    const CommandDeclaration* d = Declaration(id);
    if (d && StateOf(id).enabled && d->run) d->run();
    // Also runs after a refusal: a checkable action has already toggled itself when triggered, and
    // this restores the rule's answer.
    UpdateAll();
}

void CommandRegistry::UpdateAll()
{
    for (auto& [id, entry] : m_commands) {
        const CommandState state = StateOf(id);
        entry.action->setEnabled(state.enabled);
        // setChecked emits toggled, not triggered, so updating never runs a command.
        if (entry.action->isCheckable()) entry.action->setChecked(state.checked);
    }
}
