#pragma once
// The program's commands, each declared once: its number, its text, its
// shortcut, what it does and when it is enabled or checked. Each becomes one
// QAction that the menus, the toolbar and the keys share; running a command
// goes through its update rule first, so a disabled one does nothing, also
// when it comes from a test or a stale key press.
#include <QKeySequence>
#include <QString>
#include <functional>
#include <map>

#include "core/CommandIds.h"

class QAction;
class QWidget;

struct CommandDeclaration {
    int id = 0;
    QString text;
    std::function<void()> run;
    // The update rule; enabled and unchecked when none is given.
    std::function<CommandState()> state = {};
    bool checkable = false;
    QKeySequence shortcut = {};
    // The command's prompt: what the status line would say and, after a line
    // break, the tooltip of its toolbar button; empty for none.
    QString prompt = {};
};

class CommandRegistry {
public:
    // The actions belong to owner, which also takes their shortcuts.
    explicit CommandRegistry(QWidget* owner);
    CommandRegistry(const CommandRegistry&) = delete;
    CommandRegistry& operator=(const CommandRegistry&) = delete;

    // The command's action, made once; a number declared twice is a
    // programming error and keeps the first declaration.
    QAction* Declare(CommandDeclaration declaration);

    // Null for a number never declared.
    QAction* Action(int id) const;
    const CommandDeclaration* Declaration(int id) const;

    // The state its update rule gives; disabled for a number never declared.
    CommandState StateOf(int id) const;
    // Runs the command when its rule enables it, then brings every action
    // up to date.
    void Run(int id);
    // Applies every update rule to its action.
    void UpdateAll();

private:
    struct Entry {
        CommandDeclaration declaration;
        QAction* action;
    };
    QWidget* m_owner;
    std::map<int, Entry> m_commands;
};
