// The helper groups of the program tools: where each command goes, the order of a menu, and the
// Hide button of the Terminal's helper bar.

#include "tools/program/common/HelperGroupMenus.h"
#include "tools/program/terminal/ToolTerminal.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Sorts a small command set into helper groups and checks the resulting actions, then hides and
// restores the Terminal's helper bar. Entry() and Group() make the input, Rebuild() fills each
// group's list of actions, and KeysOf() reads the keys back in menu order. The second test works
// on a real terminal window and follows the bar's visibility and the View action together.
CommandEntry Entry(int type, const char* key, const char* group, bool command = true)
{
    const QString text = QLatin1String(key);
    return CommandEntry(type, text, text, QStringLiteral("d"), text, QString(),
                        QLatin1String(group), QString(), text, QString(), QString(), true, command,
                        true, 0, 0, QString());
}

HelperGroup Group(const char* key, bool isDefault)
{
    HelperGroup group;
    group.key = QLatin1String(key);
    group.isDefault = isDefault;
    return group;
}

// Each action carries its command's key as data, which allows comparing the order without relying
// on the shown text.
QStringList KeysOf(const HelperGroup& group)
{
    QStringList keys;
    for (const QAction* action : group.entries)
        keys << action->data().toString();
    return keys;
}

// Handed to Rebuild() to decide whether an entry's action is enabled; AB, built with false, comes
// out disabled.
bool CommandFlag(const CommandEntry& entry)
{
    return entry.command;
}

TEST(HelperGroupMenusTest, EntriesGoToTheirGroupElseTheLastDefaultSortedByKey)
{
    EnsureWidgetApplication();
    QObject owner;
    // Two defaults, so the test can tell the last one from the first: entries without a known
    // group must land in "misc", not in "motion".
    QList<HelperGroup> groups = {Group("motion", true), Group("io", false), Group("misc", true)};
    CommandNameSet names;
    // SP is listed before AB on purpose, so that the expected order can only come from sorting.
    names.operators = {Entry(CommandTypeOperator, "SP", "motion"),
                       Entry(CommandTypeOperator, "CB", "io"),
                       Entry(CommandTypeOperator, "AB", "motion", false),
                       Entry(CommandTypeOperator, "ZZ", "nowhere")};
    names.functions = {Entry(CommandTypeFunction, "@IN", "io")};
    names.keywords = {Entry(CommandTypeKeyword, "JP", "")};
    names.subroutines = {Entry(CommandTypeSubroutine, "AUTO", "")};
    names.operands = {Entry(CommandTypeOperand, "_TP", "motion")};  // operands get no entry

    HelperGroupMenus::Rebuild(groups, names, true, &owner, &CommandFlag);
    EXPECT_EQ(KeysOf(groups[0]), (QStringList{QStringLiteral("AB"), QStringLiteral("SP")}));
    // '@' comes before the letters in character order, so the function precedes CB although
    // operators and functions come from separate lists.
    EXPECT_EQ(KeysOf(groups[1]), (QStringList{QStringLiteral("@IN"), QStringLiteral("CB")}));
    EXPECT_EQ(KeysOf(groups[2]),
              (QStringList{QStringLiteral("AUTO"), QStringLiteral("JP"), QStringLiteral("ZZ")}));
    EXPECT_EQ(groups[0].entries.first()->text(), QStringLiteral("AB - d"));
    EXPECT_FALSE(groups[0].entries.first()->isEnabled());

    // Without pending device information the menus are emptied and stay empty.
    HelperGroupMenus::Rebuild(groups, names, false, &owner, &CommandFlag);
    // The groups still held the actions of the first call, so empty lists show that the old
    // entries were removed.
    for (const HelperGroup& group : groups)
        EXPECT_TRUE(group.entries.isEmpty());

    // Without a default group an entry of no known group is left out.
    QList<HelperGroup> plain = {Group("io", false)};
    HelperGroupMenus::Rebuild(plain, names, true, &owner, &CommandFlag);
    EXPECT_EQ(KeysOf(plain[0]), (QStringList{QStringLiteral("@IN"), QStringLiteral("CB")}));
}

// Hiding the bar must also clear the View action's check mark, otherwise the next trigger would
// not bring the bar back.
TEST(HelperGroupMenusTest, TheHideButtonClosesTheBarAndTheViewActionBringsItBack)
{
    EnsureWidgetApplication();
    // Declared before the terminal, so it is still in place when the terminal is destroyed.
    ProfileSandbox sandbox;
    ToolTerminal terminal;
    // A child widget counts as visible only while its window is shown, so the checks on the bar
    // depend on this.
    terminal.show();
    auto* bar = terminal.findChild<QToolBar*>(QStringLiteral("ToolBarCmdHelper"));
    auto* view = terminal.findChild<QAction*>(QStringLiteral("actionVXRHelper"));
    QAction* hide = nullptr;
    // The button is found by its data, which does not depend on its caption or position.
    for (QAction* button : bar->actions())
        if (button->data().toString() == QLatin1String(HelperGroup::kHideKey)) hide = button;
    ASSERT_NE(hide, nullptr);
    ASSERT_TRUE(bar->isVisible());
    terminal.OnVxrHelpMenu(hide);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(view->isChecked());
    view->trigger();
    EXPECT_TRUE(bar->isVisible());
}

}  // namespace
