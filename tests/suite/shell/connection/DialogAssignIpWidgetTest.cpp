// The assign-IP dialog offscreen: which octets the netmask fixes, the range the first free
// octet accepts, and when OK can be pressed.

#include "shell/connection/DialogAssignIp.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Builds assign-IP dialogs from made-up interface entries and checks their octet fields and OK
// button. Interface makes the entry, the dialog derives its four octet fields from that entry's
// address and netmask, and Field and Ok look the widgets up by object name. The checks go from the
// state right after construction, through set values and the composed address, to entries whose
// address or netmask does not have four octets. The tests call EnsureWidgetApplication first,
// because Qt widgets need an application object.
QLineEdit* Field(DialogAssignIp& dialog, int index)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("EditIp") + QString::number(index));
}

QPushButton* Ok(DialogAssignIp& dialog)
{
    return dialog.findChild<QDialogButtonBox*>(QStringLiteral("ButtonBox"))
        ->button(QDialogButtonBox::Ok);
}

// The label and key are the same for every entry, so the address and netmask alone make the
// dialogs differ. The texts go in as given, malformed ones too, which the last test relies on.
NetInterfaceEntry Interface(const char* address, const char* netmask)
{
    NetInterfaceEntry entry;
    entry.label = QStringLiteral("ZX-100, 1234, unassigned");
    entry.key = 0x0501a8c0;
    entry.address = QLatin1String(address);
    entry.netmask = QLatin1String(netmask);
    return entry;
}

TEST(DialogAssignIpWidgetTest, TheNetmaskFixesLeadingOctetsAndBoundsTheFirstFreeOne)
{
    EnsureWidgetApplication();
    struct Octet {
        const char* text;  // pre-filled text, "" for a free field
        bool enabled;
        bool readOnly;
        int bottom;
        int top;
    };
    const struct {
        const char* address;
        const char* netmask;
        Octet octets[4];
        bool okAtOnce;
    } cases[] = {
        {"192.168.1.5",
         "255.255.255.0",
         {{"192", false, true, 0, 255},
          {"168", false, true, 0, 255},
          {"1", false, true, 0, 255},
          {"", true, false, 0, 255}},
         false},
        {"10.20.30.40",
         "255.255.0.0",
         {{"10", false, true, 0, 255},
          {"20", false, true, 0, 255},
          {"", true, false, 0, 255},
          {"", true, false, 0, 255}},
         false},
        {"192.168.1.37",
         "255.255.255.240",
         {{"192", false, true, 0, 255},
          {"168", false, true, 0, 255},
          {"1", false, true, 0, 255},
          {"", true, false, 32, 47}},
         false},
        {"172.16.200.9",
         "255.255.240.0",
         {{"172", false, true, 0, 255},
          {"16", false, true, 0, 255},
          {"", true, false, 192, 207},
          {"", true, false, 0, 255}},
         false},
        {"192.168.1.5",
         "255.255.255.255",
         {{"192", false, true, 0, 255},
          {"168", false, true, 0, 255},
          {"1", false, true, 0, 255},
          {"5", true, true, 0, 255}},
         true},
    };
    for (const auto& testCase : cases) {
        DialogAssignIp dialog(Interface(testCase.address, testCase.netmask));
        const std::string name = std::string(testCase.address) + "/" + testCase.netmask;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Assign IP Address"));
        EXPECT_EQ(Ok(dialog)->text(), QStringLiteral("Assign"));
        for (int index = 0; index < 4; ++index) {
            const Octet& octet = testCase.octets[index];
            QLineEdit* field = Field(dialog, index);
            EXPECT_EQ(field->text(), QLatin1String(octet.text)) << name << " octet " << index;
            EXPECT_EQ(field->isEnabled(), octet.enabled) << name << " octet " << index;
            EXPECT_EQ(field->isReadOnly(), octet.readOnly) << name << " octet " << index;
            const auto* validator = qobject_cast<const QIntValidator*>(field->validator());
            // The cast gives null for a missing validator or one of another class; the fatal
            // assertion ends the test before the range is read through it.
            ASSERT_NE(validator, nullptr);
            EXPECT_EQ(validator->bottom(), octet.bottom) << name << " octet " << index;
            EXPECT_EQ(validator->top(), octet.top) << name << " octet " << index;
        }
        EXPECT_EQ(Ok(dialog)->isEnabled(), testCase.okAtOnce) << name;
    }
}

TEST(DialogAssignIpWidgetTest, OkFollowsTheAcceptableInputOfAllFourOctets)
{
    EnsureWidgetApplication();
    DialogAssignIp dialog(Interface("192.168.1.37", "255.255.255.240"));
    // setText does not filter through the validator, so text such as "x" or "48" reaches the field
    // and OK itself has to refuse it. Refused values stand between accepted ones, so the button
    // must switch both ways; 32 and 47 are the two ends of the range.
    const struct {
        const char* last;
        bool ok;
    } cases[] = {{"40", true}, {"31", false}, {"48", false}, {"x", false},
                 {"", false},  {"32", true},  {"47", true}};
    for (const auto& testCase : cases) {
        Field(dialog, 3)->setText(QLatin1String(testCase.last));
        EXPECT_EQ(Ok(dialog)->isEnabled(), testCase.ok) << testCase.last;
    }
    Field(dialog, 3)->setText(QStringLiteral("40"));
    EXPECT_EQ(dialog.GetAddress(), QStringLiteral("192.168.1.40"));

    DialogAssignIp wide(Interface("10.20.30.40", "255.255.0.0"));
    Field(wide, 2)->setText(QStringLiteral("7"));
    // With two free octets, a good third one is not enough: 256 in the last keeps OK disabled
    // until it becomes 255.
    Field(wide, 3)->setText(QStringLiteral("256"));
    EXPECT_FALSE(Ok(wide)->isEnabled());
    Field(wide, 3)->setText(QStringLiteral("255"));
    EXPECT_TRUE(Ok(wide)->isEnabled());
}

TEST(DialogAssignIpWidgetTest, WithoutAKnownInterfaceOnlyCancelWorks)
{
    EnsureWidgetApplication();
    // Three ways an entry can be unusable: no address at all, a netmask of three parts, and an
    // address of three parts.
    for (const auto& entry : {Interface("", ""), Interface("192.168.1.5", "255.255.255"),
                              Interface("1.2.3", "255.0.0.0")}) {
        DialogAssignIp dialog(entry);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("EditDevice"))->text(), entry.label);
        // 1 is an ordinary octet value, so if OK stays disabled the entry is the cause and not the
        // text in the fields.
        for (int index = 0; index < 4; ++index)
            Field(dialog, index)->setText(QStringLiteral("1"));
        EXPECT_FALSE(Ok(dialog)->isEnabled()) << entry.address.toStdString();
        EXPECT_TRUE(dialog.findChild<QDialogButtonBox*>(QStringLiteral("ButtonBox"))
                        ->button(QDialogButtonBox::Cancel)
                        ->isEnabled());
    }
}

}  // namespace
