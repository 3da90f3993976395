#pragma once

#include "tools/program/common/HelperGroup.h"

#include "data/commands/CommandNameSet.h"

#include <QList>

class DialogVxrHelper;
class QAction;
class QObject;
class QToolBar;
class QWidget;

// The helper groups of a program tool: read once from the code set, one tool-bar button each,
// and their command menus rebuilt from the tool's name lists.
namespace HelperGroupMenus {

// The groups of "codeset.xml", in order, each with a button on the tool bar (text: display,
// data: key).
QList<HelperGroup> CreateGroups(QToolBar* toolBar);

// Deletes the groups' entries; with rebuild set, fills them anew from the name lists
// (functions, keywords, operators, subroutines; operands get none): each entry goes to the
// first group of its key, else to the default group (the last marked default), else nowhere;
// entries are sorted by key. enabledOf says which flag enables an entry (Terminal: command,
// Editor: embedded).
void Rebuild(QList<HelperGroup>& groups, const CommandNameSet& names, bool rebuild, QObject* owner,
             bool (*enabledOf)(const CommandEntry&));

// The group of a button's key; null when there is none.
HelperGroup* Find(QList<HelperGroup>& groups, const QString& key);

// The menu of a group's entries, opened to the left of the helper tool bar; the entry chosen,
// or null (also for a key of no group).
QAction* ExecGroupMenu(QList<HelperGroup>& groups, const QString& key, QToolBar* toolBar,
                       QWidget* parent);

// Fills the helper dialog with a chosen entry's command and its operand; the command as the
// command set holds it now.
CommandEntry ShowCommand(DialogVxrHelper* helper, const QAction* entry);
// The same; the command's help key.
QString ShowEntry(DialogVxrHelper* helper, const QAction* entry);

}  // namespace HelperGroupMenus
