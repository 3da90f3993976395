// The advanced connection dialog offscreen: the strings its controls compose, the controls a
// loaded string sets, when "Connect" is enabled and the bookmark buttons.

#include "shell/connection/DialogAdvConnect.h"

#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Drives the dialog through its named child controls and reads back the composed string, in both
// directions: controls that write the text, and text that sets the controls. Nearly every test
// builds a dialog, fills it with these ports and devices, acts on controls and then checks the
// text and the buttons. Bookmark mode offers all connection kinds, while advanced mode starts from
// an existing string and hides what may not change. The last test follows the signals that save
// and delete send out.
const QStringList kPorts{QStringLiteral("COM1"), QStringLiteral("COM3")};
// The steps below choose index 1 in both lists, that is COM3 and HXPCI1, so that the choice
// differs from the preselected first item.
const QStringList kPciDevices{QStringLiteral("HXPCI0"), QStringLiteral("HXPCI1")};

class DialogAdvConnectWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // Searches all descendants by object name, so renaming a control in the dialog breaks these
    // tests. The failure message gives the name that was not found.
    template <typename T>
    static T* Find(QObject& dialog, const char* name)
    {
        T* child = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QString Text(DialogAdvConnect& dialog)
    {
        return Find<QLineEdit>(dialog, "EditConnection")->text();
    }
    // Asks for the enabled state, not for visibility: bookmark mode hides this button, yet its
    // state still tells whether the string parses.
    static bool ConnectEnabled(DialogAdvConnect& dialog)
    {
        return Find<QPushButton>(dialog, "ButtonConnect")->isEnabled();
    }
};

TEST_F(DialogAdvConnectWidgetTest, ControlsComposeTheConnectionString)
{
    using Step = std::function<void(DialogAdvConnect&)>;
    // Builds a step to run later on a dialog that does not exist yet. It keeps only the pointer to
    // the text, so pass string literals.
    const auto ip = [](const char* text) {
        return Step([text](DialogAdvConnect& d) {
            Find<QLineEdit>(d, "EditIp")->setText(QLatin1String(text));
        });
    };
    // Index 0 is UDP, the initial choice, and index 1 is TCP.
    const auto netType = [](int index) {
        return Step([index](DialogAdvConnect& d) {
            Find<QComboBox>(d, "ComboNetType")->setCurrentIndex(index);
        });
    };
    const auto uncheck = [](const char* box) {
        return Step([box](DialogAdvConnect& d) { Find<QCheckBox>(d, box)->setChecked(false); });
    };
    // Turning off the whole group counts as all three options off, so the string ends in -s
    // whatever the single boxes say.
    const Step groupOff = [](DialogAdvConnect& d) {
        Find<QGroupBox>(d, "GroupEventChannel")->setChecked(false);
    };
    // Uses click instead of setChecked, so that the clicked signal is sent as it is for a user.
    const Step serialCom3 = [](DialogAdvConnect& d) {
        Find<QRadioButton>(d, "RadioSerial")->click();
        Find<QComboBox>(d, "ComboSerial")->setCurrentIndex(1);
    };
    const Step pci1 = [](DialogAdvConnect& d) {
        Find<QRadioButton>(d, "RadioPci")->click();
        Find<QComboBox>(d, "ComboPci")->setCurrentIndex(1);
    };
    // Options follow in the fixed order -droff, -eioff, -cfoff, and all three together shrink to
    // -s. Without a port the string carries -1. An address that is empty or a host name is still
    // written into the text but leaves "Connect" disabled. A box unchecked on the Ethernet line
    // keeps its option after the change to serial.
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
        bool connectEnabled;
    } cases[] = {
        {"fresh", {}, "eth:udp::-1", false},
        {"tcp", {netType(1), ip("10.0.0.5")}, "eth:tcp:10.0.0.5:-1", true},
        {"udp", {ip("10.0.0.5")}, "eth:udp:10.0.0.5:-1", true},
        {"data records off",
         {netType(1), ip("10.0.0.5"), uncheck("CheckDataRecord")},
         "eth:tcp:10.0.0.5:-1 -droff",
         true},
        {"two off",
         {ip("10.0.0.5"), uncheck("CheckInterrupt"), uncheck("CheckMessage")},
         "eth:udp:10.0.0.5:-1 -eioff -cfoff",
         true},
        {"all three off",
         {netType(1), ip("10.0.0.5"), uncheck("CheckDataRecord"), uncheck("CheckInterrupt"),
          uncheck("CheckMessage")},
         "eth:tcp:10.0.0.5:-1 -s",
         true},
        {"secondary channel off",
         {ip("10.0.0.5"), uncheck("CheckDataRecord"), groupOff},
         "eth:udp:10.0.0.5:-1 -s",
         true},
        {"host name is no address", {ip("controller")}, "eth:udp:controller:-1", false},
        {"serial first baud", {serialCom3}, "ser:COM3:115200", true},
        {"serial keeps boxes, ignores DR",
         {uncheck("CheckDataRecord"), serialCom3},
         "ser:COM3:115200 -droff",
         true},
        {"pci", {pci1}, "pci:HXPCI1", true},
    };
    for (const auto& testCase : cases) {
        // Each case gets a new dialog, because the steps leave boxes and choices changed.
        DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
        ConnectionSelection empty;
        dialog.InitForBookmark(kPorts, kPciDevices, empty);
        for (const Step& step : testCase.steps)
            step(dialog);
        EXPECT_EQ(Text(dialog), QLatin1String(testCase.expected)) << testCase.name;
        EXPECT_EQ(ConnectEnabled(dialog), testCase.connectEnabled) << testCase.name;
    }
}

TEST_F(DialogAdvConnectWidgetTest, ConnectIsEnabledExactlyForParsableStrings)
{
    // Only the form of the string counts, not whether the device is listed: COM9 and HXPCI7 pass
    // although this dialog was given no lists. A baud rate such as 1234 is refused, and so are the
    // unreachable and mac forms, which parse to nothing one can connect to here.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"eth:udp:10.0.0.5:-1", true},
        {"eth:tcp:10.0.0.5:23 -s", true},
        {"eth:udp::-1", false},
        {"eth:tcp:not-an-ip:23", false},
        {"eth:unreachable:10.0.0.5:23", false},
        {"mac:00:11:22:33:44:55", false},
        {"ser:COM9:9600", true},
        {"ser:COM9:1234", false},
        {"pci:HXPCI7", true},
        {"nonsense", false},
        {"", false},
    };
    // One dialog serves all rows, so the button also has to switch back and forth as the text
    // changes.
    DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
    for (const auto& testCase : cases) {
        Find<QLineEdit>(dialog, "EditConnection")->setText(QLatin1String(testCase.text));
        EXPECT_EQ(ConnectEnabled(dialog), testCase.enabled) << testCase.text;
    }
}

TEST_F(DialogAdvConnectWidgetTest, AdvancedModeOnASerialStringShowsOnlyTheSerialLine)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_ADVANCED);
    dialog.InitForAdvanced(kPorts, kPciDevices, QStringLiteral("ser:COM1:9600 -eioff"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Connection Options"));
    EXPECT_EQ(Text(dialog),
              QStringLiteral("ser:COM1:9600 -eioff"));  // unchanged until a control changes
    EXPECT_TRUE(Find<QRadioButton>(dialog, "RadioSerial")->isChecked());
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboSerial")->currentText(), QStringLiteral("COM1"));
    EXPECT_FALSE(Find<QComboBox>(dialog, "ComboSerial")->isEnabled());
    // The baud box follows the text too.
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboBaud")->currentText(), QStringLiteral("9600"));
    EXPECT_FALSE(Find<QCheckBox>(dialog, "CheckDataRecord")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "CheckInterrupt")->isEnabled());
    // Tests isHidden because the dialog is never shown: isVisible would be false for every
    // control, including those that should appear.
    for (const char* hidden : {"RadioEthernet", "ComboNetType", "EditIp", "RadioPci", "ComboPci",
                               "EditBookmark", "LabelBookmark", "ButtonBookmark", "ButtonDelete"})
        EXPECT_TRUE(Find<QWidget>(dialog, hidden)->isHidden()) << hidden;
    EXPECT_FALSE(Find<QLineEdit>(dialog, "EditConnection")->isEnabled());
    EXPECT_TRUE(ConnectEnabled(dialog));

    // Index 2 is 19200 baud. Any such change composes the whole text anew from the controls, which
    // is why the loaded -eioff disappears.
    Find<QComboBox>(dialog, "ComboBaud")->setCurrentIndex(2);
    EXPECT_EQ(Text(dialog),
              QStringLiteral("ser:COM1:19200"));  // the disabled EI box is still checked

    Find<QCheckBox>(dialog, "CheckCommLog")->setChecked(true);
    // The selection takes its connection from the text and the log choice from the box, and a
    // dialog in advanced mode marks nothing as a bookmark.
    const ConnectionSelection selection = dialog.GetSelection();
    EXPECT_EQ(selection.device.connection,
              QStringLiteral("ser:COM1:19200"));  // the log never enters the text
    EXPECT_EQ(selection.commLog, 1);
    EXPECT_EQ(selection.bookmark, 0);
}

TEST_F(DialogAdvConnectWidgetTest, AdvancedModeOnAnEthernetStringLeavesOnlyTheOptions)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_ADVANCED);
    dialog.InitForAdvanced(kPorts, kPciDevices, QStringLiteral("eth:tcp:10.0.0.5:23 -droff"));
    EXPECT_TRUE(Find<QGroupBox>(dialog, "GroupAdvConn")->isHidden());
    // On an Ethernet string the options do set their boxes, so the next change composes them again
    // and -droff is kept.
    EXPECT_FALSE(Find<QCheckBox>(dialog, "CheckDataRecord")->isChecked());
    // The address controls are hidden, yet the composed string must keep the address and port 23
    // it was loaded with.
    Find<QCheckBox>(dialog, "CheckMessage")->setChecked(false);
    EXPECT_EQ(Text(dialog), QStringLiteral("eth:tcp:10.0.0.5:23 -droff -cfoff"));
}

TEST_F(DialogAdvConnectWidgetTest, AFreshBookmarkDialogHasNothingToSaveOrDelete)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
    dialog.InitForBookmark(kPorts, kPciDevices, ConnectionSelection());
    // The empty record has no bookmark name, and both buttons depend on one.
    EXPECT_FALSE(Find<QPushButton>(dialog, "ButtonBookmark")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(dialog, "ButtonDelete")->isEnabled());
}

TEST_F(DialogAdvConnectWidgetTest, TheNetTypeFollowsTheEthernetLine)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
    dialog.InitForBookmark(kPorts, kPciDevices, ConnectionSelection());
    Find<QRadioButton>(dialog, "RadioSerial")->click();
    EXPECT_FALSE(Find<QComboBox>(dialog, "ComboNetType")->isEnabled());
    // A disabled combo box still accepts a change from code and signals it. The composed text has
    // to follow the chosen serial line and ignore the net type.
    Find<QComboBox>(dialog, "ComboNetType")->setCurrentIndex(1);
    EXPECT_EQ(Text(dialog), QStringLiteral("ser:COM1:115200"));
}

TEST_F(DialogAdvConnectWidgetTest, TypingAPciStringInBookmarkModeChoosesTheDevice)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
    dialog.InitForBookmark(kPorts, kPciDevices, ConnectionSelection());
    dialog.show();
    QLineEdit* edit = Find<QLineEdit>(dialog, "EditConnection");
    edit->setFocus();
    QApplication::processEvents();
    // Focus in the field sets the loading flag: the typed text drives the controls.
    QEvent focusIn(QEvent::FocusIn);
    // Sent by hand because setFocus delivers the event only in an active window, which an
    // offscreen run does not promise. It has to come before setText, or the text would not count
    // as typed.
    QApplication::sendEvent(edit, &focusIn);
    edit->setText(QStringLiteral("pci:HXPCI1 -cfoff"));
    EXPECT_TRUE(Find<QRadioButton>(dialog, "RadioPci")->isChecked());
    EXPECT_EQ(Find<QComboBox>(dialog, "ComboPci")->currentText(), QStringLiteral("HXPCI1"));
    EXPECT_FALSE(Find<QCheckBox>(dialog, "CheckMessage")->isChecked());
    // The controls change while they follow the text, and none of these changes may write a
    // composed string back over what the user typed.
    EXPECT_EQ(edit->text(), QStringLiteral("pci:HXPCI1 -cfoff"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bookmark Options"));
    EXPECT_TRUE(Find<QPushButton>(dialog, "ButtonConnect")->isHidden());
}

TEST_F(DialogAdvConnectWidgetTest, BookmarkButtonsFollowTheNameAndReportSaveAndDelete)
{
    DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
    ConnectionSelection record;
    record.bookmarkName = QStringLiteral("Bench");
    record.device.connection = QStringLiteral("eth:udp:10.0.0.7:-1");
    record.commLog = 1;
    dialog.InitForBookmark(kPorts, kPciDevices, record);
    QPushButton* save = Find<QPushButton>(dialog, "ButtonBookmark");
    QPushButton* remove = Find<QPushButton>(dialog, "ButtonDelete");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>(dialog, "CheckCommLog")->isChecked());

    // Both spies exist before the first click, so each count covers the whole exchange.
    QSignalSpy added(&dialog, &DialogAdvConnect::FireAddBookmark);
    QSignalSpy deleted(&dialog, &DialogAdvConnect::FireDelBookmark);
    save->click();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).at(0).toString(), QStringLiteral("Bench"));
    EXPECT_EQ(added.at(0).at(1).toString(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(added.at(0).at(2).toString(), QStringLiteral("eth:udp:10.0.0.7:-1"));
    EXPECT_TRUE(added.at(0).at(3).toBool());

    Find<QLineEdit>(dialog, "EditBookmark")->clear();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // The name has to be put back first, since click does nothing on a disabled button and no
    // delete signal would arrive.
    Find<QLineEdit>(dialog, "EditBookmark")->setText(QStringLiteral("Bench"));
    remove->click();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toString(), QStringLiteral("Bench"));
    // Rejected is also the result of a dialog that has not been closed yet, so this shows that
    // deleting does not accept the dialog, not that it closes it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
