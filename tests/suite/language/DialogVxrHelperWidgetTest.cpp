/*
 * Drives the command helper dialog through its public calls and its child widgets, found by object
 * name, and compares the command text it builds. A test usually sets the controller limits first
 * and then calls SetEntry with an entry built here, whose append letters steer the page, the
 * enabled widgets and the form of the text. Results are read from the EditVxr line or from two
 * signal spies that record what was sent. Commands without input go out from SetEntry itself,
 * while one that needs input waits in the visible dialog until OnVxrInsert.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include "LanguageTestPaths.h"
#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandEntry.h"
#include "language/helper/DialogVxrHelper.h"

namespace {

// The parts of a CommandEntry that these tests vary. The defaults let a row give only type,
// pattern and append, and operand must stay non-null because MakeEntry converts it.
struct EntrySpec {
    int type;
    const char* pattern;
    const char* append;
    const char* operand = "";
    bool noMinimum = false;
    int minimum = 0;
    int maximum = 0;
};

// Derives the description from the pattern, so BN gets "Description of BN", the text the info page
// test looks for.
CommandEntry MakeEntry(const EntrySpec& spec)
{
    const QString pattern = QString::fromLatin1(spec.pattern);
    return CommandEntry(spec.type, pattern, pattern, QStringLiteral("Description of ") + pattern,
                        pattern, QString::fromLatin1(spec.append), QString(),
                        QString::fromLatin1(spec.operand), pattern, QString(), QString(), true,
                        true, spec.noMinimum, spec.minimum, spec.maximum, QString());
}

// The digital input range is fixed at 1 to 16, and the label text expected for the "i" command
// depends on it. The defaults of 4 threads and 2 handles likewise give the labels 1234 and AB.
ControllerInfo Controller(int axes, int planes, int imaginary, int threads = 4, int handles = 2)
{
    ControllerInfo controller;
    controller.maxAxis = axes;
    controller.maxPlane = planes;
    controller.maxImagine = imaginary;
    controller.maxThread = threads;
    controller.maxEthernet = handles;
    controller.diStart = 1;
    controller.diEnd = 16;
    return controller;
}

// Gives each test a new dialog with both spies already attached, so no entry, last axis or
// recorded signal carries over from one test to the next.
class DialogVxrHelperTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object is built. This order is needed because the fixture's
    // members are widgets, and Qt aborts when a widget is created without a QApplication.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "DialogVxrHelperWidgetTest";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        Q_UNUSED(application);
    }

    // Searches the dialog's descendants by type and object name, so renaming a widget in the
    // dialog breaks the lookup. A miss is recorded as a failure that shows the name.
    template <typename T>
    T* Find(const char* name)
    {
        T* widget = dialog_.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString CommandText() { return Find<QLineEdit>("EditVxr")->text(); }
    int CurrentPage() { return Find<QTabWidget>("TabVxrOption")->currentIndex(); }
    QStringList Items(const char* combo)
    {
        QStringList items;
        QComboBox* box = Find<QComboBox>(combo);
        for (int index = 0; index < box->count(); ++index) {
            items.append(box->itemText(index));
        }
        return items;
    }
    // The axis value edits of the Multi Axis page, in slot order A-H, S, T, M, N.
    QList<QLineEdit*> AxisEdits()
    {
        QList<QLineEdit*> edits;
        QWidget* page = Find<QWidget>("TabMultiAxis");
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
            edits.append(edit);
        }
        return edits;
    }
    // Relies on the boxes being found in slot order: the axis slots first, then the ~ slots, so
    // index kAxisSlots is ~a.
    QList<QCheckBox*> MaskBoxes()
    {
        return Find<QWidget>("TabAxisMask")->findChildren<QCheckBox*>();
    }

    // Declared before the dialog so that it is destroyed after it. In the other order the owner
    // would delete its child dialog, which is a member and not a heap object.
    QWidget owner_;
    DialogVxrHelper dialog_{&owner_};
    // The spies count from construction on, over several SetEntry calls, unless a test clears
    // them.
    QSignalSpy inserted_{&dialog_, &DialogVxrHelper::FireInsertVxr};
    QSignalSpy functions_{&dialog_, &DialogVxrHelper::FireInsertFunction};
};

TEST_F(DialogVxrHelperTest, CommandsWithoutInputAreSentAtOnce)
{
    // The append letters decide the text even here: @ABS with "b" gains empty brackets, while @SIN
    // without it is sent bare. IF expands to a whole block with placeholder lines.
    const struct {
        EntrySpec entry;
        const char* sent;
    } rows[] = {
        {{CommandTypeKeyword, "IF", ""}, "IF ( )\n 'Add code here\nELSE\n 'Add code here\nENDIF\n"},
        {{CommandTypeKeyword, "EN", ""}, "EN"},
        {{CommandTypeFunction, "@ABS", "b"}, "@ABS[]"},
        {{CommandTypeFunction, "@SIN", ""}, "@SIN"},
        {{CommandTypeOperator, "RS", "d"}, "RS"},
        {{CommandTypeOperator, "TP", "o"}, "TP"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry.pattern);
        // Without this the count would grow by one with each row and the check for exactly one
        // signal would fail from the second row on.
        inserted_.clear();
        dialog_.SetEntry(MakeEntry(row.entry), CommandEntry());
        ASSERT_EQ(inserted_.count(), 1);
        EXPECT_EQ(inserted_.first().first().toString(), QString::fromLatin1(row.sent));
        EXPECT_FALSE(dialog_.isVisible());
    }
    // A subroutine goes out through the other signal, with # put before its name. The count of 1
    // still expected on inserted_ is the one left by the TP row.
    dialog_.SetEntry(MakeEntry({CommandTypeSubroutine, "AUTO", ""}), CommandEntry());
    ASSERT_EQ(functions_.count(), 1);
    EXPECT_EQ(functions_.first().first().toString(), QStringLiteral("#AUTO"));
    EXPECT_EQ(inserted_.count(), 1);
}

TEST_F(DialogVxrHelperTest, NumbersInputsAndHandlesOnTheOthersPage)
{
    dialog_.SetControllerInfo(Controller(4, 0, 0));
    // The fifth value sets noMinimum. It changes only the label to "No Range Limit"; the spin box
    // still takes 0 and 500 as its bounds.
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "WT", "n", "", true, 0, 500}), CommandEntry());
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(CurrentPage(), DialogVxrHelper::PageOthers);
    EXPECT_EQ(Find<QLabel>("LabelVxrNumbicInput")->text(), QStringLiteral("No Range Limit"));
    EXPECT_EQ(Find<QSpinBox>("SpinValue")->minimum(), 0);
    EXPECT_EQ(Find<QSpinBox>("SpinValue")->maximum(), 500);
    Find<QSpinBox>("SpinValue")->setValue(250);
    EXPECT_EQ(CommandText(), QStringLiteral("WT250"));
    EXPECT_TRUE(Find<QLineEdit>("EditVxr")->isEnabled());  // editable on the Others page
    EXPECT_FALSE(Find<QComboBox>("ComboMask")->isEnabled());

    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "TC", "n", "", false, 0, 100}),
                     CommandEntry());
    EXPECT_EQ(Find<QLabel>("LabelVxrNumbicInput")->text(), QStringLiteral("0 to 100"));

    // For an input the range shown comes from the controller's diStart and diEnd, since the
    // entry's own minimum and maximum are both 0.
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "SB", "i"}), CommandEntry());
    EXPECT_EQ(Find<QLabel>("LabelVxrNumbicInput")->text(),
              QStringLiteral("Digital Input: 1 to 16"));

    // Four threads give four combo items, and the first is preselected, so the text is HX1 before
    // the user picks anything.
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "HX", "q"}), CommandEntry());
    EXPECT_EQ(Find<QLabel>("LabelVxrHandleInput")->text(), QStringLiteral("Thread Handle: 1234"));
    EXPECT_EQ(Items("ComboMask"), QStringList({QStringLiteral("1"), QStringLiteral("2"),
                                               QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(CommandText(), QStringLiteral("HX1"));

    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "EH", "t"}), CommandEntry());
    EXPECT_EQ(Find<QLabel>("LabelVxrHandleInput")->text(), QStringLiteral("Network Handle: AB"));
}

// The "b" in the append letters of the operand entry, passed as the second argument, makes the
// value appear as OB[5]. Without it a number follows the command directly, as in WT250.
TEST_F(DialogVxrHelperTest, ABracketedOperandWrapsTheValue)
{
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "OB", "n", "", false, 0, 9}),
                     MakeEntry({CommandTypeOperand, "BIT", "nb", "", false, 0, 9}));
    // The text is built from the page in front, so the Others page has to be selected before the
    // value is read back.
    Find<QTabWidget>("TabVxrOption")->setCurrentIndex(DialogVxrHelper::PageOthers);
    Find<QSpinBox>("SpinValue")->setValue(5);
    EXPECT_EQ(CommandText(), QStringLiteral("OB[5]"));
}

TEST_F(DialogVxrHelperTest, AxisItemsFollowTheControllerLimits)
{
    dialog_.SetControllerInfo(Controller(2, 1, 0));
    // With two axes and one plane only A, B and S can be used. S comes after the eight axis
    // letters, which makes it slot 8, so the enabled slots are 0, 1 and 8.
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "PR", "xyv"}), CommandEntry());
    EXPECT_EQ(Find<QLabel>("LabelVxrHandleInput")->text(),
              QStringLiteral("Axis Handle: ABS~a~b~c~d~e~f~g~h"));
    EXPECT_EQ(CurrentPage(), DialogVxrHelper::PageMultiAxis);
    QStringList enabled;
    const QList<QLineEdit*> edits = AxisEdits();
    ASSERT_EQ(edits.size(), DialogVxrHelper::kAxisSlots);
    for (int slot = 0; slot < edits.size(); ++slot) {
        if (edits.at(slot)->isEnabled()) {
            enabled.append(QString::number(slot));
        }
    }
    EXPECT_EQ(enabled,
              QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("8")}));

    // One imaginary axis offers N alone, and a second one adds M after it. The combo thus lists N
    // before M, although the slots run M, N.
    dialog_.SetControllerInfo(Controller(1, 0, 1));
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "SH", "wm"}), CommandEntry());
    EXPECT_EQ(Items("ComboAxis").mid(0, 1), QStringList({QStringLiteral("N")}));
    // No SetEntry follows: new limits must refill the lists for the entry the dialog already
    // holds.
    dialog_.SetControllerInfo(Controller(1, 0, 2));
    EXPECT_EQ(Items("ComboAxis").mid(0, 2),
              QStringList({QStringLiteral("N"), QStringLiteral("M")}));

    // Counts beyond the slots a controller can have are kept inside them.
    dialog_.SetControllerInfo(Controller(40, 9, 9));
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "PR", "xywv"}), CommandEntry());
    // All 12 slots, A-H, S, T, M and N, plus the ~ entries are offered, and nothing beyond them in
    // spite of the 40 axes asked for.
    EXPECT_EQ(Items("ComboAxis").size(),
              DialogVxrHelper::kAxisSlots + DialogVxrHelper::kTildeSlots);
}

// Values are placed by position, so the unset B must leave its comma: 10 in slot 0 and 30 in slot
// 2 give "10,,30". Dropping the empty place would send 30 to axis B.
TEST_F(DialogVxrHelperTest, MultiAxisTextKeepsEmptyPlaces)
{
    dialog_.SetControllerInfo(Controller(3, 0, 0));
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "PR", "xv"}), CommandEntry());
    const QList<QLineEdit*> edits = AxisEdits();
    edits.at(0)->setText(QStringLiteral("10"));
    edits.at(2)->setText(QStringLiteral("30"));
    EXPECT_EQ(CommandText(), QStringLiteral("PR 10,,30"));
    // Sends the same text that the preview shows and hides the dialog.
    dialog_.OnVxrInsert();
    ASSERT_EQ(inserted_.count(), 1);
    EXPECT_EQ(inserted_.first().first().toString(), QStringLiteral("PR 10,,30"));
    EXPECT_FALSE(dialog_.isVisible());
}

// The checked letters are joined in slot order without separators, after one space. Boxes 0, 1 and
// kAxisSlots therefore read "AB~a".
TEST_F(DialogVxrHelperTest, AxisMaskText)
{
    dialog_.SetControllerInfo(Controller(4, 0, 0));
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "SH", "xm"}), CommandEntry());
    EXPECT_EQ(CurrentPage(), DialogVxrHelper::PageAxisMask);
    const QList<QCheckBox*> boxes = MaskBoxes();
    boxes.at(0)->setChecked(true);  // axis A is preselected as the last axis too
    boxes.at(1)->setChecked(true);
    boxes.at(DialogVxrHelper::kAxisSlots)->setChecked(true);  // ~a
    EXPECT_EQ(CommandText(), QStringLiteral("SH AB~a"));
}

TEST_F(DialogVxrHelperTest, SingleAxisAssignmentAndTheLastAxisIsRemembered)
{
    dialog_.SetControllerInfo(Controller(4, 0, 0));
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "DP", "xsm"}), CommandEntry());
    EXPECT_EQ(CurrentPage(), DialogVxrHelper::PageSingleAxis);
    Find<QComboBox>("ComboAxis")->setCurrentText(QStringLiteral("C"));
    Find<QLineEdit>("EditAssignData")->setText(QStringLiteral("100"));
    EXPECT_EQ(CommandText(), QStringLiteral("DPC= 100"));
    // The chosen axis becomes the last axis on insertion, and the next SetEntry preselects it.
    dialog_.OnVxrInsert();
    EXPECT_EQ(dialog_.LastAxis(), QStringLiteral("C"));

    // The remembered C shows up in both places that hold an axis: the combo and mask box 2. With
    // "e" in place of "s" there is no assignment, so the data edit is disabled and the text ends
    // after the axis.
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "SP", "xem"}), CommandEntry());
    EXPECT_EQ(Find<QComboBox>("ComboAxis")->currentText(), QStringLiteral("C"));
    EXPECT_TRUE(MaskBoxes().at(2)->isChecked());
    EXPECT_FALSE(Find<QLineEdit>("EditAssignData")->isEnabled());
    EXPECT_EQ(CommandText(), QStringLiteral("SPC"));
}

TEST_F(DialogVxrHelperTest, OperandPageAndAHugeRangeIsTypedNotListed)
{
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "TM", "n", "SAMPLE", false, 31, 40}),
                     MakeEntry({CommandTypeOperand, "SAMPLE", "n", "", false, 31, 40}));
    // Both ends of the range count: 31 to 40 gives 40 - 31 + 1 = 10 items, and the first one
    // yields SAMPLE31.
    EXPECT_EQ(Items("ComboOpAxis").size(), 10);
    Find<QTabWidget>("TabVxrOption")->setCurrentIndex(DialogVxrHelper::PageOperand);
    EXPECT_EQ(CommandText(), QStringLiteral("SAMPLE31"));

    // Listing this range would take 22,000,001 items, so the combo stays empty and becomes
    // editable for a typed value.
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "SP", "n", "SPEED", false, 0, 22000000}),
                     MakeEntry({CommandTypeOperand, "SPEED", "n", "", false, 0, 22000000}));
    EXPECT_EQ(Find<QComboBox>("ComboOpAxis")->count(), 0);
    EXPECT_TRUE(Find<QComboBox>("ComboOpAxis")->isEditable());
}

TEST_F(DialogVxrHelperTest, ACommandWithoutPageShowsInfoAndCloseForgetsIt)
{
    dialog_.SetEntry(MakeEntry({CommandTypeOperator, "BN", "z"}), CommandEntry());
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(CurrentPage(), DialogVxrHelper::PageInfo);
    EXPECT_EQ(CommandText(), QStringLiteral("BN;"));
    EXPECT_TRUE(Find<QLineEdit>("EditVxr")->isEnabled());
    EXPECT_EQ(Find<QLabel>("LabelVxrDescription")->text(), QStringLiteral("Description of BN"));
    // Closing drops the held entry. Otherwise the controller change that follows could bring the
    // dialog back up.
    dialog_.close();
    EXPECT_FALSE(dialog_.isVisible());
    dialog_.SetControllerInfo(Controller(2, 0, 0));  // no entry held: stays hidden
    EXPECT_FALSE(dialog_.isVisible());
}

}  // namespace
