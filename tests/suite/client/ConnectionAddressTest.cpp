// Connection strings as the connection browser, the dashboards and the tools read and build them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "client/records/ConnectionAddress.h"
#include "settings/SettingsPaths.h"
#include "support/suite/SettingsSandbox.h"

namespace {

QString Text(const char* text)
{
    return QString::fromLatin1(text);
}

// Port holds what Parse must leave behind: the number in the text, 0 when the port is not a
// number, or -1 for kinds that carry no port.
struct ParseCase {
    const char* Text;
    quint8 Kind;
    const char* Address;
    int Port;
};

TEST(ConnectionAddress, ParsesEveryKindIgnoringCase)
{
    // In the unreachable row "x" gives port 0, while the serial, PCI and MAC rows give -1. The MAC
    // address keeps its own colons, and the " -s" after it is cut off as an option, not taken as
    // part of the address.
    const ParseCase cases[] = {
        {"ETH:TCP:192.168.1.5:23", ConnectionAddress::KIND_ETH_TCP, "192.168.1.5", 23},
        {"eth:udp:10.0.0.2:23", ConnectionAddress::KIND_ETH_UDP, "10.0.0.2", 23},
        {"eth:unreachable:10.0.0.2:x", ConnectionAddress::KIND_ETH_UNREACHABLE, "10.0.0.2", 0},
        {"ser:COM3:19200", ConnectionAddress::KIND_SERIAL_19200, "COM3", -1},
        {"Ser:COM1:115200", ConnectionAddress::KIND_SERIAL_115200, "COM1", -1},
        {"pci:HXPCI0", ConnectionAddress::KIND_PCI, "HXPCI0", -1},
        {"mac:00:11:22:33:44:55 -s", ConnectionAddress::KIND_MAC, "00:11:22:33:44:55", -1},
    };
    for (const ParseCase& entry : cases) {
        ConnectionAddress address;
        ASSERT_TRUE(address.Parse(Text(entry.Text))) << entry.Text;
        EXPECT_EQ(address.kind, entry.Kind) << entry.Text;
        EXPECT_EQ(address.address, Text(entry.Address)) << entry.Text;
        EXPECT_EQ(address.port, entry.Port) << entry.Text;
    }
}

TEST(ConnectionAddress, RefusesWhatIsNoConnectionString)
{
    // Each text fails for its own reason, such as a serial rate outside the accepted ones, an
    // Ethernet address without a port, a bare "pci" or a MAC address cut short.
    for (const char* text : {"ser:COM3:57600", "usb:1", "eth:tcp:10.0.0.2", "eth:ftp:10.0.0.2:23",
                             "pci", "mac:00:11", "nonsense", "cln:xyz:1.2.3.4:5"}) {
        ConnectionAddress address;
        // A kind set beforehand shows that a failed Parse resets it. With a fresh object the check
        // could pass without Parse doing anything.
        address.kind = ConnectionAddress::KIND_PCI;
        EXPECT_FALSE(address.Parse(Text(text))) << text;
        EXPECT_EQ(address.kind, ConnectionAddress::KIND_NONE) << text;
    }
    // Blank text is the exception to that reset: Parse returns false before it touches the object,
    // so the old address stays.
    ConnectionAddress untouched;
    untouched.address = Text("kept");
    EXPECT_FALSE(untouched.Parse(Text("   ")));
    EXPECT_EQ(untouched.address, Text("kept"));
}

TEST(ConnectionAddress, ReadsOptionsAndClientAddresses)
{
    ConnectionAddress address;
    // Options are matched without regard to case, so "-S" sets silent. Interrupts and messages
    // stay on because no option here turns them off, and the quoted folder after -commlog does not
    // upset the parse.
    ASSERT_TRUE(address.Parse(Text("eth:tcp:10.0.0.2:23 -droff -S -commlog \"/tmp/x\"")));
    EXPECT_FALSE(address.dataRecords);
    EXPECT_TRUE(address.silent);
    EXPECT_TRUE(address.interrupts);
    EXPECT_TRUE(address.messages);

    ConnectionAddress client;
    ASSERT_TRUE(client.Parse(Text("cln:tcp:127.0.0.1:50123")));
    // A client address parses, but only subKind and clientTransport say what it is. The kind stays
    // KIND_NONE, and IsValid() is false although Parse returned true.
    EXPECT_EQ(client.kind, ConnectionAddress::KIND_NONE);
    EXPECT_EQ(client.subKind, ConnectionAddress::SUB_KIND_CLIENT);
    EXPECT_EQ(client.clientTransport, ConnectionAddress::CLIENT_TCP);
    EXPECT_EQ(client.port, 50123);
    EXPECT_FALSE(client.IsValid());
}

TEST(ConnectionAddress, ValidityAndPredicates)
{
    ConnectionAddress address;
    ASSERT_TRUE(address.Parse(Text("eth:tcp:controller:23")));
    EXPECT_FALSE(address.IsValid());  // a host name is not an address
    // The same object is parsed again, so each Parse has to replace what the one before it left.
    ASSERT_TRUE(address.Parse(Text("ser:COM2:38400")));
    EXPECT_TRUE(address.IsValid());
    EXPECT_TRUE(address.IsSerial());
    EXPECT_EQ(address.BaudRate(), 38400);
    ASSERT_TRUE(address.Parse(Text("pci:1")));
    EXPECT_TRUE(address.IsPci());
    // Without a serial kind there is no rate, and BaudRate() answers -1.
    EXPECT_EQ(address.BaudRate(), -1);
}

TEST(ConnectionAddress, SameConnectionComparesDeviceNotTransportOrRate)
{
    // Transport and port both differ here, and the IP address alone decides. Serial and PCI names
    // are compared without case, and rate and options are left out.
    EXPECT_TRUE(IsSameConnection(Text("eth:udp:10.0.0.2:23"), Text("eth:tcp:10.0.0.2:60000")));
    EXPECT_TRUE(IsSameConnection(Text("ser:COM1:9600"), Text("ser:com1:115200")));
    EXPECT_TRUE(IsSameConnection(Text("pci:A"), Text("pci:a -s")));
    // An unreachable address equals nothing, not even the identical text.
    EXPECT_FALSE(
        IsSameConnection(Text("eth:unreachable:10.0.0.2:23"), Text("eth:unreachable:10.0.0.2:23")));
    // The device text is the same on both sides, but the kinds of connection differ.
    EXPECT_FALSE(IsSameConnection(Text("eth:tcp:10.0.0.2:23"), Text("ser:10.0.0.2:9600")));
}

TEST(ConnectionAddress, Builders)
{
    EXPECT_EQ(BuildEthernetAddress(ConnectionAddress::KIND_ETH_TCP, Text("10.0.0.2"), 23),
              Text("eth:tcp:10.0.0.2:23"));
    // The builder does not check the port: -1 is written out as it is.
    EXPECT_EQ(BuildEthernetAddress(ConnectionAddress::KIND_ETH_UDP, Text("10.0.0.2"), -1),
              Text("eth:udp:10.0.0.2:-1"));
    EXPECT_EQ(BuildSerialAddress(Text("COM3"), 19200), Text("ser:COM3:19200"));
    EXPECT_EQ(BuildPciAddress(Text("HXPCI0")), Text("pci:HXPCI0"));
    // Options already in the text are replaced, so the old -droff disappears. The second, third
    // and fourth flags stand for data records, interrupts and messages, and each false one adds
    // -droff, -eioff or -cfoff. When all three are false, the single -s takes their place, as the
    // next check shows.
    EXPECT_EQ(SetConnectionOptions(Text("pci:1 -droff"), false, true, false, true),
              Text("pci:1 -eioff"));
    EXPECT_EQ(SetConnectionOptions(Text("pci:1 -droff"), false, false, false, false),
              Text("pci:1 -s"));
    EXPECT_EQ(SetConnectionOptions(Text("pci:1"), false, false, true, false),
              Text("pci:1 -droff -cfoff"));
    // A blank connection gives an empty string whatever the flags say, so no text made of options
    // alone can arise.
    EXPECT_EQ(SetConnectionOptions(Text("  "), true, true, true, true), QString());
}

TEST(ConnectionAddress, CommLogOptionQuotesTheSettingsFolder)
{
    // The sandbox has to exist before SettingsFolder() is asked, since Qt settles that folder once
    // per process.
    testsupport::SettingsSandbox::Instance();
    const QString folder = SettingsFolder();
    EXPECT_TRUE(QFileInfo(folder).isAbsolute());
    EXPECT_TRUE(folder.startsWith(testsupport::SettingsSandbox::Instance().ConfigFolder()));
    // The blanks around the connection are trimmed before the option is added, and the quotes keep
    // a folder with spaces in one piece.
    EXPECT_EQ(AppendCommLogOption(Text(" eth:tcp:10.0.0.2:23 "), true),
              Text("eth:tcp:10.0.0.2:23 -commlog \"") + folder + Text("\""));
    EXPECT_EQ(AppendCommLogOption(Text("eth:tcp:10.0.0.2:23"), false), Text("eth:tcp:10.0.0.2:23"));
    // Asking for the log does not turn an empty connection into a bare option.
    EXPECT_EQ(AppendCommLogOption(QString(), true), QString());
}

}  // namespace
