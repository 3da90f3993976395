/*
 * Builds the helper tool bar's groups from the code set and ties them to the helper dialog.
 * CreateGroups makes the groups and their buttons, Rebuild fills the groups with actions,
 * ExecGroupMenu shows the actions of one group, and ShowCommand looks up the action chosen. The
 * keys stored as data link these steps: the group key leads from button to group, the command key
 * from action to command.
 */
#include "tools/program/common/HelperGroupMenus.h"

#include "data/commands/CommandSetReader.h"
#include "language/helper/DialogVxrHelper.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include <algorithm>

namespace HelperGroupMenus {

QList<HelperGroup> CreateGroups(QToolBar* toolBar)
{
    CommandSetReader reader(QStringLiteral("codeset.xml"));
    reader.Load();
    QList<HelperGroup> groups;
    for (const CommandGroupEntry& entry : reader.ReadGroups()) {
        HelperGroup group;
        group.key = entry.key;
        group.display = entry.display;
        group.isDefault = entry.isDefault;
        groups.append(group);
        QAction* button = toolBar->addAction(entry.display);
        button->setData(entry.key);
        button->setObjectName(QStringLiteral("Group") + entry.key);
    }
    return groups;
}

void Rebuild(QList<HelperGroup>& groups, const CommandNameSet& names, bool rebuild, QObject* owner,
             bool (*enabledOf)(const CommandEntry&))
{
    HelperGroup* fallback = nullptr;
    for (HelperGroup& group : groups) {
        // The old actions go before the early return, so a call without rebuild leaves the groups
        // empty. Pointers to entries kept elsewhere are invalid afterwards.
        qDeleteAll(group.entries);
        group.entries.clear();
        if (group.isDefault) fallback = &group;
    }
    if (!rebuild) return;
    for (const QList<CommandEntry>* list :
         {&names.functions, &names.keywords, &names.operators, &names.subroutines}) {
        for (const CommandEntry& entry : *list) {
            HelperGroup* target = Find(groups, entry.group);
            if (!target) target = fallback;
            if (!target) continue;
            auto* action =
                new QAction(entry.display + QStringLiteral(" - ") + entry.description, owner);
            action->setObjectName(entry.key);
            action->setData(entry.key);
            action->setEnabled(enabledOf(entry));
            target->entries.append(action);
        }
    }
    for (HelperGroup& group : groups) {
        // Stable, so entries with equal keys stay in the order of the lists above, functions
        // first.
        std::stable_sort(group.entries.begin(), group.entries.end(),
                         [](const QAction* a, const QAction* b) {
                             return a->data().toString() < b->data().toString();
                         });
    }
}

HelperGroup* Find(QList<HelperGroup>& groups, const QString& key)
{
    for (HelperGroup& group : groups) {
        if (group.key == key) return &group;
    }
    return nullptr;
}

QAction* ExecGroupMenu(QList<HelperGroup>& groups, const QString& key, QToolBar* toolBar,
                       QWidget* parent)
{
    HelperGroup* group = Find(groups, key);
    if (!group) return nullptr;
    // The menu lives for this call and does not own the actions added to it, which stay with the
    // group.
    QMenu menu(parent);
    menu.addActions(group->entries);
    const QPoint corner = toolBar->mapToGlobal(QPoint(0, 0));
    // Shifts the corner left by the menu's width: with the tool bar at x = 900 and a menu 200
    // wide, it opens at x = 700.
    return menu.exec(corner - QPoint(menu.sizeHint().width(), 0));
}

CommandEntry ShowCommand(DialogVxrHelper* helper, const QAction* entry)
{
    CommandSetReader reader(QStringLiteral("codeset.xml"));
    reader.Load();
    const CommandEntry command = reader.Find(entry->data().toString());
    helper->SetEntry(command, reader.Find(command.operand));
    return command;
}

QString ShowEntry(DialogVxrHelper* helper, const QAction* entry)
{
    return ShowCommand(helper, entry).helpKey;
}

}  // namespace HelperGroupMenus
