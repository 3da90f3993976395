// What a restore will send, worked out from the whole backup first: the steps in the restore's
// order for a sound backup, and for one holding anything that cannot be sent, nothing but the
// refusals.

#include "tools/config/backup/RestorePlan.h"

#include <gtest/gtest.h>

namespace {

// Gives RestorePlan a backup and a target and compares the steps, arrays and refusals it works
// out, with no controller involved. SoundBackup supplies a backup that passes whole; the tests use
// it as it is or spoil it. The parts to restore are chosen by calling AddParameters,
// AddVariablesAndArrays or both, and only after that are the results read. Describe turns steps
// into short lines so that a whole plan can be compared at once.
ConfigItem Item(int kind, const char* key, const char* set, const char* label)
{
    ConfigItem item{QLatin1String(key)};
    item.kind = item.section = kind;
    item.set = QLatin1String(set);
    item.text = QLatin1String(label);
    item.readOnly = false;
    return item;
}

class RestorePlanTest : public ::testing::Test
{
protected:
    // The order of rowItems is deliberately not the order of sending: KP stands before MT and IA
    // before DH, so the test of the order can see the plan move them.
    RestorePlanTest()
    {
        m_target.model.flag = 0x24;
        m_target.model.name = QStringLiteral("VXR7040");
        m_target.model.maxAxis = 2;
        m_target.specialItems = {Item(ConfigKindReserved, "VF", "VF v", "Variable Format")};
        ConfigItem title{QString()};
        title.kind = ConfigKindTitle;
        m_target.rowItems = {title,
                             Item(ConfigKindAxis, "KP", "KPx=s", "Proportional Gain"),
                             Item(ConfigKindAxis, "MT", "MTx=s", "Motor Type"),
                             Item(ConfigKindSystem, "IA", "IA v", "IP Address"),
                             Item(ConfigKindSystem, "DH", "DH v", "DHCP Enable"),
                             Item(ConfigKindSystem, "CC", "CC v", "Serial Port Setting"),
                             Item(ConfigKindAxis, "MO", "MO", "Motor Off")};
        // Stands in for the rule on which items may be written. Refusing CC lets a sound backup
        // hold an item that is noted and skipped rather than refused.
        m_target.writable = [](const ConfigItem& item) { return item.key != QLatin1String("CC"); };
    }
    // A backup that restores whole.
    static BackupContents SoundBackup()
    {
        // Items stored as one text go into texts, those stored as a list of row commands into
        // commandLists. MT and MO are the list kind here.
        BackupContents contents;
        contents.device = QStringLiteral("VXR7040");
        contents.texts.insert(QStringLiteral("VF"), QStringLiteral("VF 12.2\r"));
        contents.texts.insert(QStringLiteral("KP"), QStringLiteral("KPA=6\rKPB=8\r"));
        contents.texts.insert(QStringLiteral("IA"), QStringLiteral("IA 10,0,0,2\r"));
        contents.texts.insert(QStringLiteral("DH"), QStringLiteral("DH 0\r"));
        contents.texts.insert(QStringLiteral("CC"), QStringLiteral("CC 9600\r"));
        contents.commandLists.insert(QStringLiteral("MT"),
                                     {QStringLiteral("MTA=1\r"), QStringLiteral("MTB=-1\r")});
        contents.commandLists.insert(QStringLiteral("MO"),
                                     {QStringLiteral("MO\r"), QStringLiteral("SHB\r")});
        // The variable "unset" has no value. It must neither produce a command nor count as a
        // refusal.
        contents.variables = {qMakePair(QStringLiteral("speed"), QStringLiteral("100")),
                              qMakePair(QStringLiteral("unset"), QString())};
        // The array "none" has size 0, which is not a size that can be allocated; the plan leaves
        // it out without refusing the backup.
        contents.arrays = {
            BackupArray{QStringLiteral("tab"),
                        3,
                        {QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("-3")}},
            BackupArray{QStringLiteral("none"), 0, {}}};
        return contents;
    }
    // Carriage returns are shown as | to keep the expected lines readable, so "KPA=6|KPB=8|" is a
    // single step with two commands. The kinds are listed without a default: a step of a kind not
    // named here would add no line and go unseen, so a new kind needs its own case.
    static QStringList Describe(const QList<RestoreStep>& steps)
    {
        QStringList lines;
        for (const RestoreStep& step : steps) {
            // A copy, since replace() changes the string in place.
            QString command = step.command;
            command.replace(QLatin1Char('\r'), QLatin1Char('|'));
            switch (step.kind) {
            case RestoreStep::Note:
                lines << QStringLiteral("note ") + step.title;
                break;
            case RestoreStep::NoValue:
                lines << QStringLiteral("no value ") + step.title;
                break;
            case RestoreStep::Send:
                lines << QStringLiteral("send ") + command;
                break;
            case RestoreStep::Settle:
                lines << QStringLiteral("settle ") + command;
                break;
            }
        }
        return lines;
    }

    RestoreTarget m_target;
};

TEST_F(RestorePlanTest, ASoundBackupInTheRestoresOrder)
{
    const BackupContents contents = SoundBackup();
    RestorePlan plan(contents, m_target);
    // Steps come out in the order of these two calls: the parameters first, then the variables.
    plan.AddParameters();
    plan.AddVariablesAndArrays();
    EXPECT_TRUE(plan.CanRestoreWhole());
    // The address waits for DHCP, which stands after it.
    EXPECT_EQ(Describe(plan.Steps()),
              (QStringList{
                  QStringLiteral("send VF 12.2|"),
                  QStringLiteral("send MTA=1|"),
                  QStringLiteral("send MTB=-1|"),
                  QStringLiteral("send KPA=6|KPB=8|"),
                  QStringLiteral("send DH 0|"),
                  QStringLiteral("note Serial Port Setting does not allow restore"),
                  QStringLiteral("send IA 10,0,0,2|"),
                  QStringLiteral("send MO|"),
                  QStringLiteral("send SHB|"),
                  QStringLiteral("send speed= 100|"),
                  QStringLiteral("settle ||"),
              }));
    // Arrays are not among the steps above; they are kept in a list of their own. Of the two in
    // the backup only "tab" remains.
    ASSERT_EQ(plan.Arrays().size(), 1);
    EXPECT_EQ(plan.Arrays().first().name, QStringLiteral("tab"));
}

// One entry that cannot be sent is enough to restore nothing; the refusal says which and why.
TEST_F(RestorePlanTest, AnEntryThatCannotBeSentRefusesTheWholeBackup)
{
    // Each case spoils one thing in a sound backup and states the whole refusal expected: the
    // item's title, the command at fault and the reason.
    struct Case {
        const char* what;
        std::function<void(BackupContents&)> spoil;
        RestoreRefusal refusal;
    };
    const QString notACommand = QStringLiteral("Not a command this item writes");
    // The limits behind the numbers: MT already holds two commands for two axes, so a third is one
    // too many and is the one named. 70000 is above 65535, the largest array size accepted.
    // Cutting the size of "tab" to 2 leaves its three values too many. Values are numbered from 0,
    // so the spoiled third one is reported as "Value 2".
    const Case cases[] = {
        {"a command smuggled into an item",
         [](BackupContents& c) {
             c.texts.insert(QStringLiteral("KP"), QStringLiteral("KPA=6;XQ\r"));
         },
         {QStringLiteral("Proportional Gain"), QStringLiteral("KPA=6;XQ\r"), notACommand}},
        {"the controller's garbage kept as a number format",
         [](BackupContents& c) {
             c.texts.insert(QStringLiteral("VF"), QStringLiteral("VF inf\r"));
         },
         {QStringLiteral("Variable Format"), QStringLiteral("VF inf\r"), notACommand}},
        {"more row commands than the model has axes",
         [](BackupContents& c) {
             c.commandLists[QStringLiteral("MT")] << QStringLiteral("MTA=2\r");
         },
         {QStringLiteral("Motor Type"), QStringLiteral("MTA=2\r"),
          QStringLiteral("More entries than this item writes on a VXR7040")}},
        {"a row command of another item",
         [](BackupContents& c) {
             c.commandLists[QStringLiteral("MO")][1] = QStringLiteral("XQ\r");
         },
         {QStringLiteral("Motor Off"), QStringLiteral("XQ\r"), notACommand}},
        {"a variable beyond the finite numbers",
         [](BackupContents& c) {
             c.variables << qMakePair(QStringLiteral("big"), QStringLiteral("1e999"));
         },
         {QStringLiteral("Set Variable big"), QStringLiteral("big= 1e999"), notACommand}},
        {"an array larger than a controller holds",
         [](BackupContents& c) {
             c.arrays << BackupArray{QStringLiteral("big"), 70000, {}};
         },
         {QStringLiteral("Allocate arrary big"), QStringLiteral("DM big[70000]\r"), notACommand}},
        {"an array with more values than its size",
         [](BackupContents& c) { c.arrays.first().size = 2; },
         {QStringLiteral("Download array tab"), QString(),
          QStringLiteral("It holds 3 values, more than its size 2")}},
        {"a value the array download refuses",
         [](BackupContents& c) { c.arrays.first().values[2] = QStringLiteral("4x2"); },
         {QStringLiteral("Download array tab"), QString(),
          QStringLiteral("Value 2 is not a number: 4x2")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new sound backup for each case, so that one case's damage does not reach the next.
        BackupContents contents = SoundBackup();
        test.spoil(contents);
        RestorePlan plan(contents, m_target);
        plan.AddParameters();
        plan.AddVariablesAndArrays();
        EXPECT_FALSE(plan.CanRestoreWhole());
        // Exactly one: a single bad entry must not bring further refusals with it, and the other
        // entries must still pass.
        ASSERT_EQ(plan.Refusals().size(), 1);
        EXPECT_EQ(plan.Refusals().first().title, test.refusal.title);
        // For the two array download cases this is an empty string, because no single command is
        // at fault.
        EXPECT_EQ(plan.Refusals().first().command, test.refusal.command);
        EXPECT_EQ(plan.Refusals().first().reason, test.refusal.reason);
    }
}

// Only the parts chosen are looked at: a bad variable does not stop a restore of the
// parameters alone.
TEST_F(RestorePlanTest, OnlyTheChosenPartsAreChecked)
{
    BackupContents contents = SoundBackup();
    // The name is what is wrong here, as a semicolon cannot stand in one; the value 1 is fine.
    contents.variables << qMakePair(QStringLiteral("a;b"), QStringLiteral("1"));
    // Two plans from the same contents, each with one part added. The first never looks at the
    // variables, so the bad name does not count against it; the second does and must refuse.
    RestorePlan parameters(contents, m_target);
    parameters.AddParameters();
    EXPECT_TRUE(parameters.CanRestoreWhole());
    RestorePlan variables(contents, m_target);
    variables.AddVariablesAndArrays();
    EXPECT_FALSE(variables.CanRestoreWhole());
}

// A crafted file may hold any number of bad entries: each counts, a few are listed.
TEST_F(RestorePlanTest, RefusalsPastTheListAreCounted)
{
    BackupContents contents = SoundBackup();
    // Taken from the plan's own limit, so the test still goes past the end of the list if the
    // limit changes.
    const int bad = RestorePlan::kMaxListedRefusals + 10;
    // The names v0, v1 and so on are all different and well-formed. The value x is neither a
    // number nor a quoted text, so each entry adds one refusal.
    for (int index = 0; index < bad; ++index)
        contents.variables << qMakePair(QStringLiteral("v%1").arg(index), QStringLiteral("x"));
    RestorePlan plan(contents, m_target);
    plan.AddVariablesAndArrays();
    // The count goes on after the list is full: with ten entries past the limit, RefusalCount is
    // ten more than the length of Refusals. A message that states the total must therefore use the
    // count, not the size of the list.
    EXPECT_EQ(plan.RefusalCount(), bad);
    EXPECT_EQ(plan.Refusals().size(), RestorePlan::kMaxListedRefusals);
}

}  // namespace
