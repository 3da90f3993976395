// The connection browser offscreen, against the scripted fake service, fed with device events
// whose payloads the shared record writers build: the rows and their classes, the sweep, the
// re-selection, the buttons, hover texts, the hand-overs and the address assignment.

#include "shell/connection/FrameConnect.h"

#include "ScriptedDevice.h"
#include "common/TervoProtocol.h"
#include "client/errors/ErrorText.h"
#include "shell/connection/BookmarkStore.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Exercises the connection browser by handing it device events directly while a fake service
// answers its requests. Found and ShowBootpRow build event payloads and pass them to
// OnEventGeneric, which creates or updates rows in the server group; Row, Column and
// SelectedConnections read the tree back. Requests the browser sends go through Answer, where
// searchResult, assignResult and assignReply let a test choose the outcome beforehand. Modal
// windows are answered by m_answerer, queued in the order they will open. Row pointers must be
// looked up again after a refresh or sweep, which may delete rows.
constexpr TervoEvent kDeviceFound = 0x0204;
constexpr TervoEvent kInterfaceFound = 0x0205;
// In decimal this is 528, the number a later comment uses; the two above are 516 and 517.
constexpr TervoEvent kBootpDropped = 0x0210;
constexpr std::uint32_t kInterfaceKey = 0x0501a8c0;  // 192.168.1.5 as the OS stores it
// Connection string of the device that still waits for an address. Its row shows "unassigned" as
// location and sorts after the other kinds.
const char* const kMac = "mac:00:11:22:33:44:55";

class FrameConnectWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // The handler and the ports are in place before the frame is created, so that its first
    // request already reaches Answer. Frames that a test creates later use the same ports.
    void SetUp() override
    {
        m_service.SetHandler(
            [this](const testsupport::FakeRequest& request) { return Answer(request); });
        FrameConnect::SetServicePortsForTesting(m_service.TcpPort(), m_service.EventPort());
        m_frame = std::make_unique<FrameConnect>();
        m_tree = m_frame->findChild<QTreeWidget*>(QStringLiteral("TreeAvailable"));
    }
    // The frame goes first, while the fake service, the answerer and the settings still exist.
    // m_tree points into it and must not be used afterwards.
    void TearDown() override { m_frame.reset(); }

    // A device search fails only when searchResult is set; with 0 it gets the default answer like
    // other requests. An address assignment is always answered from assignResult and assignReply,
    // so both must be set before the action that sends it.
    testsupport::FakeAnswer Answer(const testsupport::FakeRequest& request)
    {
        using testsupport::FakeTervoService;
        if (request.Header.Cmd == tervo::CMD_LIST && request.Header.Type == tervo::TYPE_DEVICE &&
            searchResult != 0)
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, searchResult, {}));
        if (request.Header.Cmd == tervo::CMD_CONFIG && request.Header.Type == tervo::TYPE_IP)
            return testsupport::FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, assignResult, assignReply));
        return FakeTervoService::DefaultAnswer(request);
    }

    // Calls the event handler directly, so the row is there, updated or rejected when this
    // returns. The default serial 0xFFFFFFFF stands for a device that reports none and shows as an
    // empty column; the 7 at the end turns up in COL_DEVICE_ID.
    void Found(const std::string& connection, std::uint8_t model = 0x24,
               const std::string& revision = "", std::uint32_t serial = 0xFFFFFFFF,
               std::uint32_t key = 0, const std::string& modelText = "VXR7040")
    {
        m_frame->OnEventGeneric(
            kDeviceFound, 0, 0,
            DevicePayload(connection, model, modelText, revision, serial, key, 7));
    }
    void FoundBootp() { Found(kMac, 0x24, "", 4321, kInterfaceKey, "VXR2040"); }

    QTreeWidgetItem* Server() const { return m_frame->ServerGroup(); }
    QTreeWidgetItem* Bookmarks() const { return m_frame->BookmarkGroup(); }
    QStringList Column(QTreeWidgetItem* group, int column) const
    {
        QStringList texts;
        for (int index = 0; index < group->childCount(); ++index)
            texts.append(group->child(index)->text(column));
        return texts;
    }
    // Searches the server group before the bookmarks and returns the first match, or null. A
    // connection string present in both groups therefore yields the server row.
    QTreeWidgetItem* Row(const char* connection) const
    {
        for (QTreeWidgetItem* group : {Server(), Bookmarks()}) {
            for (int index = 0; index < group->childCount(); ++index) {
                if (group->child(index)->text(FrameConnect::COL_CONNECTION_ID) ==
                    QLatin1String(connection))
                    return group->child(index);
            }
        }
        return nullptr;
    }
    // Sends a real mouse click, so that item flags apply as they do for a user. The row is
    // scrolled into view first, because its rectangle must lie inside the viewport that receives
    // the click.
    void Click(QTreeWidgetItem* row)
    {
        m_tree->scrollToItem(row);
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {},
                          m_tree->visualItemRect(row).center());
    }
    QPushButton* Button(const char* name) const
    {
        return m_frame->findChild<QPushButton*>(QLatin1String(name));
    }
    // Joins title and text of every modal window so far, dialogs included, in order. A box without
    // a title therefore starts with ": ".
    QStringList Boxes() const
    {
        QStringList texts;
        for (const ModalAnswerer::Record& record : m_answerer.Records())
            texts.append(record.title + QStringLiteral(": ") + record.text);
        return texts;
    }
    // Counts over the whole life of the fake service. Tests that care about one action take the
    // count before it and compare the difference.
    int Searches() const
    {
        int count = 0;
        for (const testsupport::FakeRequest& request : m_service.Requests())
            count +=
                request.Header.Cmd == tervo::CMD_LIST && request.Header.Type == tervo::TYPE_DEVICE;
        return count;
    }
    // A group row has no parent and is listed by its first column, "Localhost" or "Bookmark", so a
    // wrongly selected group shows up in the comparison instead of as an empty string.
    QStringList SelectedConnections() const
    {
        QStringList connections;
        for (const QTreeWidgetItem* row : m_tree->selectedItems())
            connections.append(row->parent() ? row->text(FrameConnect::COL_CONNECTION_ID)
                                             : row->text(0));
        return connections;
    }
    int AssignRequests() const
    {
        int count = 0;
        for (const testsupport::FakeRequest& request : m_service.Requests())
            count +=
                request.Header.Cmd == tervo::CMD_CONFIG && request.Header.Type == tervo::TYPE_IP;
        return count;
    }
    // Answers the assign dialog with this last octet.
    void AnswerAssign(const char* lastOctet)
    {
        m_answerer.AnswerWith([lastOctet](QDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("EditIp3"))
                ->setText(QLatin1String(lastOctet));
            dialog->accept();
        });
    }
    void ShowBootpRow()
    {
        m_frame->OnEventGeneric(kInterfaceFound, 0, 0,
                                InterfacePayload(kInterfaceKey, "192.168.1.5", "255.255.255.0"));
        FoundBootp();
    }

    ProfileSandbox m_sandbox;
    ModalAnswerer m_answerer;
    testsupport::FakeTervoService m_service;
    std::atomic<TervoError> searchResult{0};
    std::atomic<TervoError> assignResult{0};
    QByteArray assignReply;
    // Owns the widgets, m_tree among them. A test that replaces the frame has to fetch m_tree
    // again.
    std::unique_ptr<FrameConnect> m_frame;
    QTreeWidget* m_tree = nullptr;
};

TEST_F(FrameConnectWidgetTest, TheFormAsTheUserSeesIt)
{
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Device List"));
    EXPECT_EQ(m_frame->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(m_frame->size(), QSize(300, 550));
    EXPECT_EQ(m_tree->columnCount(), 14);
    EXPECT_EQ(m_tree->headerItem()->text(11), QStringLiteral("Connection ID"));
    QStringList shown;
    for (int column = 0; column < m_tree->columnCount(); ++column) {
        if (!m_tree->isColumnHidden(column)) shown.append(m_tree->headerItem()->text(column));
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Device"), QStringLiteral("Serial"),
                                  QStringLiteral("Location")}));
    EXPECT_EQ(m_tree->topLevelItem(0)->text(0), QStringLiteral("Localhost"));
    EXPECT_EQ(m_tree->topLevelItem(1)->text(0), QStringLiteral("Bookmark"));
    EXPECT_FALSE(Button("ButtonConnect")->isEnabled());
    EXPECT_FALSE(Button("ButtonAdvConn")->isEnabled());
    // The frame is not shown here, so isVisible would be false in any case; isHidden tells that
    // the label itself was hidden.
    EXPECT_TRUE(m_frame->findChild<QLabel*>(QStringLiteral("LabelStatus"))->isHidden());

    m_frame->findChild<QCheckBox*>(QStringLiteral("CheckShowConnId"))->setChecked(true);
    EXPECT_FALSE(m_tree->isColumnHidden(FrameConnect::COL_CONNECTION_ID));
    m_frame->findChild<QCheckBox*>(QStringLiteral("CheckShowConnId"))->setChecked(false);
    EXPECT_TRUE(m_tree->isColumnHidden(FrameConnect::COL_CONNECTION_ID));
}

TEST_F(FrameConnectWidgetTest, OneRowPerConnectionStringStandingByClass)
{
    // The events arrive out of order on purpose, so the expected order below has to come from the
    // browser's sorting. Seven events make six rows, because the last one repeats a connection
    // string and only replaces the revision, 1.2 by 1.3.
    Found("eth:udp:10.0.0.9:23", 0x24, "VXR7040 Rev 1.2", 77);
    Found("eth:unreachable:10.0.0.99:23", 0x22, "", 78);
    FoundBootp();
    Found("pci:HXPCI0", 0x25);
    Found("ser:COM3:115200", 0);
    Found("eth:udp:10.0.0.2:23", 0x24, "", 79);
    Found("eth:udp:10.0.0.9:23", 0x24, "VXR7040 Rev 1.3", 77);  // the same device again

    EXPECT_EQ(
        Column(Server(), FrameConnect::COL_CONNECTION_ID),
        (QStringList{QStringLiteral("ser:COM3:115200"), QStringLiteral("pci:HXPCI0"),
                     QStringLiteral("eth:udp:10.0.0.2:23"), QStringLiteral("eth:udp:10.0.0.9:23"),
                     QStringLiteral("eth:unreachable:10.0.0.99:23"), QLatin1String(kMac)}));
    // The device column shows the revision text when there is one, as for 10.0.0.9. Without it, a
    // network, serial or PCI row falls back to its address, and the BOOTP row shows the model
    // text.
    EXPECT_EQ(Column(Server(), FrameConnect::COL_DEVICE),
              (QStringList{QStringLiteral("COM3"), QStringLiteral("HXPCI0"),
                           QStringLiteral("10.0.0.2"), QStringLiteral("VXR7040 Rev 1.3"),
                           QStringLiteral("10.0.0.99"), QStringLiteral("VXR2040")}));
    EXPECT_EQ(Column(Server(), FrameConnect::COL_LOCATION),
              (QStringList{QStringLiteral("COM3"), QStringLiteral("HXPCI0"),
                           QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.9"),
                           QStringLiteral("unreachable"), QStringLiteral("unassigned")}));
    // The sort values give the classes their order: serial 100, PCI 200, UDP 300, unreachable 400,
    // BOOTP 500.
    EXPECT_EQ(Column(Server(), FrameConnect::COL_SORT),
              (QStringList{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300"),
                           QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500")}));
    EXPECT_EQ(Column(Server(), FrameConnect::COL_TYPE),
              (QStringList{QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("17"),
                           QStringLiteral("17"), QStringLiteral("31"), QStringLiteral("30")}));
    // COM3 and HXPCI0 were found with the default serial 0xFFFFFFFF, so their cells are empty and
    // do not show a number.
    EXPECT_EQ(Column(Server(), FrameConnect::COL_SERIAL),
              (QStringList{QString(), QString(), QStringLiteral("79"), QStringLiteral("77"),
                           QStringLiteral("78"), QStringLiteral("4321")}));
    QTreeWidgetItem* bootp = Row(kMac);
    // The interface key is stored in hexadecimal without its leading zero: 0x0501a8c0 becomes
    // "501a8c0".
    EXPECT_EQ(bootp->text(FrameConnect::COL_NET_INTERFACE), QStringLiteral("501a8c0"));
    EXPECT_EQ(bootp->text(FrameConnect::COL_SERVER), QStringLiteral("localhost"));
    EXPECT_EQ(bootp->text(FrameConnect::COL_DEVICE_ID), QStringLiteral("7"));
    EXPECT_EQ(bootp->text(FrameConnect::COL_DIRTY), QStringLiteral("0"));
    EXPECT_EQ(Row("eth:unreachable:10.0.0.99:23")->flags(), Qt::NoItemFlags);
    EXPECT_EQ(bootp->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(m_frame->SerialPorts(), QStringList{QStringLiteral("COM3")});
    EXPECT_EQ(m_frame->PciDevices(), QStringList{QStringLiteral("HXPCI0")});

    // Payloads that do not decode, or are too long, change nothing.
    m_frame->OnEventGeneric(kDeviceFound, 0, 0, QByteArrayLiteral("junk"));
    QByteArray tooLong = DevicePayload("eth:udp:10.0.0.50:23", 0x24, "VXR7040", "", 1);
    // Pads an otherwise good payload to exactly 451 bytes, so its length is the one thing wrong
    // with it. Its address is new, so accepting it would add a seventh row.
    tooLong.append(QByteArray(451 - tooLong.size(), '\0'));
    m_frame->OnEventGeneric(kDeviceFound, 0, 0, tooLong);
    EXPECT_EQ(Server()->childCount(), 6);
}

TEST_F(FrameConnectWidgetTest, ButtonsFollowTheSelection)
{
    m_frame->show();
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    Found("eth:unreachable:10.0.0.99:23", 0x22, "", 78);
    FoundBootp();
    m_frame->OnAddBookmark(QStringLiteral("Bench"), QStringLiteral("10.0.0.7"),
                           QStringLiteral("eth:udp:10.0.0.7:-1"), false);
    // The table holds row pointers taken once, which is fine here because nothing in the loop
    // refreshes or sweeps the tree.
    const struct {
        QTreeWidgetItem* row;
        bool enabled;
    } cases[] = {
        {Row("eth:udp:10.0.0.9:23"), true},
        {Row("eth:unreachable:10.0.0.99:23"), false},
        {Row(kMac), true},
        {Server(), false},
        {Row("eth:udp:10.0.0.7:-1"), true},
        {Bookmarks(), false},
    };
    for (const auto& testCase : cases) {
        // Without this, a click that selects nothing, as on the unreachable row, would leave the
        // previous row selected and its buttons enabled.
        m_tree->clearSelection();
        Click(testCase.row);
        EXPECT_EQ(Button("ButtonConnect")->isEnabled(), testCase.enabled)
            << testCase.row->text(0).toStdString();
        EXPECT_EQ(Button("ButtonAdvConn")->isEnabled(), testCase.enabled)
            << testCase.row->text(0).toStdString();
    }
    // An unreachable row cannot be selected at all.
    m_tree->clearSelection();
    Click(Row("eth:unreachable:10.0.0.99:23"));
    EXPECT_TRUE(m_tree->selectedItems().isEmpty());
}

TEST_F(FrameConnectWidgetTest, TheSweepRemovesUnconfirmedRowsButSparesBootpRequests)
{
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    Found("eth:udp:10.0.0.2:23", 0x24, "", 79);
    Found("ser:COM3:115200");
    FoundBootp();
    // Marks the rows as unconfirmed and empties the serial port list at once; the rows themselves
    // stay until the sweep. The BOOTP row is not marked, which is what spares it.
    m_frame->RefreshList();
    EXPECT_EQ(Row("eth:udp:10.0.0.9:23")->text(FrameConnect::COL_DIRTY), QStringLiteral("1"));
    EXPECT_EQ(Row(kMac)->text(FrameConnect::COL_DIRTY), QStringLiteral("0"));
    EXPECT_TRUE(m_frame->SerialPorts().isEmpty());
    Found("eth:udp:10.0.0.2:23", 0x24, "", 79);
    m_frame->OnDelDirtyItem();
    EXPECT_EQ(Column(Server(), FrameConnect::COL_CONNECTION_ID),
              (QStringList{QStringLiteral("eth:udp:10.0.0.2:23"), QLatin1String(kMac)}));

    // The service dropped the BOOTP request.
    m_frame->OnEventGeneric(kBootpDropped, 0, 0, DevicePayload(kMac, 0x24, "VXR2040", "", 4321));
    EXPECT_EQ(Column(Server(), FrameConnect::COL_CONNECTION_ID),
              QStringList{QStringLiteral("eth:udp:10.0.0.2:23")});
}

TEST_F(FrameConnectWidgetTest, AFailedSearchStillRebuildsBookmarksAndSweeps)
{
    // Written after the frame was created, so the Bench row can only come from the refresh that
    // follows.
    m_sandbox.WriteSettings("[Bookmark]\n1\\Name=Bench\n1\\Connect=eth:udp:10.0.0.7:-1\n"
                            "size=1\n");
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    searchResult = -502;
    // Queued before RefreshList, because the error box is modal and is answered while that call is
    // still running.
    m_answerer.AnswerWithButton(QStringLiteral("OK"));
    m_frame->RefreshList();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral(": Search failed due to -502")});
    EXPECT_EQ(Column(Bookmarks(), FrameConnect::COL_DEVICE), QStringList{QStringLiteral("Bench")});
    // The row was marked by the refresh although its search failed, so the timer's sweep removes
    // it. The 5000 ms limit leaves room beyond the sweep's delay.
    ASSERT_TRUE(
        WaitWithEvents([&] { return Server()->childCount() == 0; }, 5000));  // the 2000 ms sweep
}

TEST_F(FrameConnectWidgetTest, RefreshSelectsTheSameRowAgain)
{
    m_frame->OnAddBookmark(QStringLiteral("Bench"), QStringLiteral("10.0.0.7"),
                           QStringLiteral("eth:udp:10.0.0.7:-1"), false);
    Found("ser:COM3:115200");
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    Found("eth:udp:10.0.0.2:23", 0x22, "", 78);
    // Gives an empty string unless exactly one row is selected, so an extra selected row fails the
    // comparison just as a missing one does.
    const auto selectedConnection = [&] {
        const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
        return selected.size() == 1 ? selected.first()->text(FrameConnect::COL_CONNECTION_ID)
                                    : QString();
    };

    // A bookmark at once.
    Row("eth:udp:10.0.0.7:-1")->setSelected(true);
    // Bookmark rows are rebuilt from the settings within the refresh, so the selection can return
    // without waiting for an event.
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonReload_clicked");
    EXPECT_EQ(selectedConnection(), QStringLiteral("eth:udp:10.0.0.7:-1"));

    // A serial port by its address, when its event comes.
    m_tree->clearSelection();
    Row("ser:COM3:115200")->setSelected(true);
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonReload_clicked");
    // The reload dropped the selection and remembers the choice until a matching event arrives.
    // The port then comes back at 9600 instead of 115200 and still matches, since COM3 is what
    // counts.
    EXPECT_TRUE(m_tree->selectedItems().isEmpty());
    Found("ser:COM3:9600");
    EXPECT_EQ(selectedConnection(), QStringLiteral("ser:COM3:9600"));

    // An Ethernet controller by serial number and model, whatever its address.
    m_tree->clearSelection();
    Row("eth:udp:10.0.0.9:23")->setSelected(true);
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonReload_clicked");
    // A decoy: serial 78 and model 0x22 differ from the chosen 77 and 0x24, so this event must not
    // take the selection. The next one has the chosen pair at a new address and does.
    Found("eth:udp:10.0.0.2:23", 0x22, "", 78);
    EXPECT_TRUE(m_tree->selectedItems().isEmpty());
    Found("eth:udp:10.0.0.10:23", 0x24, "", 77);
    EXPECT_EQ(selectedConnection(), QStringLiteral("eth:udp:10.0.0.10:23"));
}

TEST_F(FrameConnectWidgetTest, HoverTextsNameTheRowUnderTheCursor)
{
    m_frame->show();
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    FoundBootp();
    QLabel* status = m_frame->findChild<QLabel*>(QStringLiteral("LabelStatus"));
    // Sends the hover event straight to the viewport, with no need to move the real cursor. A null
    // row means a point near the lower edge, below the few rows shown, where no item lies.
    const auto hover = [&](QTreeWidgetItem* row) {
        const QPoint position = row ? m_tree->visualItemRect(row).center()
                                    : QPoint(5, m_tree->viewport()->height() - 2);
        QHoverEvent event(QEvent::HoverMove, position, QPoint(0, 0));
        QApplication::sendEvent(m_tree->viewport(), &event);
        return status->text();
    };
    EXPECT_EQ(hover(Row(kMac)), QStringLiteral("Right click to assign IP Address"));
    EXPECT_EQ(hover(Row("eth:udp:10.0.0.9:23")), QStringLiteral("Localhost:10.0.0.9"));
    EXPECT_EQ(hover(Server()), QStringLiteral("Localhost"));
    EXPECT_EQ(hover(nullptr), QString());
    // Puts a text into the label first. The hover over empty space has just cleared it, so without
    // this step the check after the leave event would pass whatever the event does.
    hover(Server());
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(m_tree->viewport(), &leave);
    EXPECT_EQ(status->text(), QString());
    EXPECT_TRUE(status->isHidden());
}

TEST_F(FrameConnectWidgetTest, HandOversBuildOneRecordPerUsableRow)
{
    m_frame->OnAddBookmark(QStringLiteral("Logged"), QStringLiteral("10.0.0.7"),
                           QStringLiteral("eth:udp:10.0.0.7:-1"), true);
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    QSignalSpy chosen(m_frame.get(), &CConnFrame::FireSelectChanged);

    // Connect with nothing selected still emits, with an empty list.
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonConnect_clicked");
    ASSERT_EQ(chosen.size(), 1);
    // The signal carries the news and GetSelectionList the records, so the list is read after each
    // emission.
    EXPECT_TRUE(m_frame->GetSelectionList().isEmpty());

    // From here the emission count rises by one for every hand-over, and the expected sizes 2, 3
    // and 4 build on one another.
    Row("eth:udp:10.0.0.9:23")->setSelected(true);
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonConnect_clicked");
    ASSERT_EQ(chosen.size(), 2);
    ASSERT_EQ(m_frame->GetSelectionList().size(), 1);
    ConnectionSelection selection = m_frame->GetSelectionList().first();
    EXPECT_EQ(selection.device.connection, QStringLiteral("eth:udp:10.0.0.9:23"));
    EXPECT_EQ(selection.serverHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(selection.serverName, QStringLiteral("Localhost"));
    EXPECT_TRUE(selection.bookmarkName.isEmpty());
    EXPECT_EQ(selection.commLog, 0);

    // A double-click on a bookmark hands over its name and its stored log flag; on a group, nothing.
    m_frame->OnAvailableDClick(Server(), 0);
    // The count is still 2, so the double-click on the group row emitted nothing.
    EXPECT_EQ(chosen.size(), 2);
    m_frame->OnAvailableDClick(Row("eth:udp:10.0.0.7:-1"), 0);
    ASSERT_EQ(chosen.size(), 3);
    selection = m_frame->GetSelectionList().first();
    EXPECT_EQ(selection.bookmarkName, QStringLiteral("Logged"));
    EXPECT_EQ(selection.commLog, 1);

    // "Advanced": the dialog's choice, emitted only when one was accepted.
    m_tree->clearSelection();
    // The dialog works on the selected rows, so the earlier selection is cleared above to leave
    // this one row.
    Row("eth:udp:10.0.0.9:23")->setSelected(true);
    m_answerer.AnswerWithButton(QStringLiteral("Close"));
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonAdvConn_clicked");
    // Closing the dialog leaves the count at 3, which proves that no hand-over took place.
    EXPECT_EQ(chosen.size(), 3);
    m_answerer.AnswerWith([](QDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("CheckDataRecord"))->setChecked(false);
        dialog->findChild<QCheckBox*>(QStringLiteral("CheckCommLog"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("ButtonConnect"))->click();
    });
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonAdvConn_clicked");
    ASSERT_EQ(chosen.size(), 4);
    selection = m_frame->GetSelectionList().first();
    // Switching data recording off is passed on as the option " -droff" at the end of the
    // connection string; the log choice travels separately in commLog.
    EXPECT_EQ(selection.device.connection, QStringLiteral("eth:udp:10.0.0.9:23 -droff"));
    EXPECT_EQ(selection.commLog, 1);
    EXPECT_EQ(selection.serverHost, QStringLiteral("127.0.0.1"));
}

TEST_F(FrameConnectWidgetTest, AssignIpToItemsReportsEachResult)
{
    const QString unexpected = QStringLiteral("Unexpected error while assigning IP(-509)");
    // The two -509 cases differ in the reply alone: a text sent by the service is shown as it is,
    // while an empty reply gives the general message with the code in it.
    const struct {
        TervoError result;
        QByteArray reply;
        const char* box;  // empty: success
    } cases[] = {
        {-596, {}, "Assigning IP address took too long (-596)"},
        {-510, {}, "Unable to connect to device while trying to assign IP address (-510)"},
        {-509, QByteArrayLiteral("address in use"), "address in use"},
        {-509, {}, "Unexpected error while assigning IP(-509)"},
        {0, {}, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.result);
        // Failed assignments leave the row in place, so from the second case on this only updates
        // it.
        ShowBootpRow();
        assignResult = testCase.result;
        assignReply = testCase.reply;
        AnswerAssign("40");
        const bool failed = *testCase.box != 0;
        // The result box opens after the assign dialog, so its answer is queued second. Success
        // shows no box, and an answer queued for it would be left over.
        if (failed) m_answerer.AnswerWithButton(QStringLiteral("OK"));
        const int requestsBefore = AssignRequests();
        EXPECT_EQ(m_frame->AssignIpToItems(QList<QTreeWidgetItem*>{Row(kMac)}), !failed);
        // One request is sent whether the service accepts the address or not. The count is
        // compared with the one before, since requests of earlier cases remain recorded.
        EXPECT_EQ(AssignRequests(), requestsBefore + 1);
        if (failed) {
            // Records pile up over the cases and include the assign dialogs, so the newest one is
            // the box in question.
            EXPECT_EQ(Boxes().last(),
                      QStringLiteral("Assign IP Address: ") + QLatin1String(testCase.box));
            EXPECT_NE(Row(kMac), nullptr);
        } else {
            // On success the row is no longer found as a BOOTP request but as a UDP connection,
            // and it sorts with the class 300 instead of 500.
            QTreeWidgetItem* row = Row("eth:udp:192.168.1.40:-1");
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->text(FrameConnect::COL_SORT), QStringLiteral("300"));
        }
    }
    // The assign dialog showed the device and its interface.
    EXPECT_TRUE(m_answerer.Records().first().title == QStringLiteral("Assign IP Address"));
}

TEST_F(FrameConnectWidgetTest, CancelFailsAndOtherRowsAreSkipped)
{
    ShowBootpRow();
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    // Other kinds: no dialog, success.
    EXPECT_TRUE(m_frame->AssignIpToItems(QList<QTreeWidgetItem*>{Row("eth:udp:10.0.0.9:23")}));
    // Cancel: false, nothing sent, the row unchanged.
    m_answerer.AnswerWithButton(QStringLiteral("Cancel"));
    // A cancel on the first row makes the whole call fail, even though the second row needs no
    // address.
    EXPECT_FALSE(
        m_frame->AssignIpToItems(QList<QTreeWidgetItem*>{Row(kMac), Row("eth:udp:10.0.0.9:23")}));
    EXPECT_EQ(AssignRequests(), 0);
    EXPECT_NE(Row(kMac), nullptr);
    // A failed assignment stops "Connect".
    QSignalSpy chosen(m_frame.get(), &CConnFrame::FireSelectChanged);
    Row(kMac)->setSelected(true);
    m_answerer.AnswerWithButton(QStringLiteral("Cancel"));
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonConnect_clicked");
    // Connect assigns addresses before it hands over, so the cancelled dialog ends it without any
    // emission, not even one with an empty list.
    EXPECT_EQ(chosen.size(), 0);
}

TEST_F(FrameConnectWidgetTest, AnAssignedBootpRowIsHandedOverAsUdp)
{
    ShowBootpRow();
    QSignalSpy chosen(m_frame.get(), &CConnFrame::FireSelectChanged);
    Row(kMac)->setSelected(true);
    AnswerAssign("41");
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonConnect_clicked");
    ASSERT_EQ(chosen.size(), 1);
    ASSERT_EQ(m_frame->GetSelectionList().size(), 1);
    EXPECT_EQ(m_frame->GetSelectionList().first().device.connection,
              QStringLiteral("eth:udp:192.168.1.41:-1"));
    // The request named the BOOTP device and the address.
    for (const testsupport::FakeRequest& request : m_service.Requests()) {
        if (request.Header.Cmd == tervo::CMD_CONFIG && request.Header.Type == tervo::TYPE_IP) {
            // Two zero-terminated strings back to back: 21 + 1 bytes for the device and 12 + 1 for
            // the address make 35. The length is explicit because the constructor would otherwise
            // stop at the first zero. The literal is split after \0 because the following digit 1
            // would be read as part of the octal escape.
            EXPECT_EQ(request.Data, QByteArray("mac:00:11:22:33:44:55\0"
                                               "192.168.1.41\0",
                                               35));
        }
    }
}

// Rows held across the modal assign dialog: the sweep and event 528 remove the row while the
// dialog is open; the choice survives it and nothing touches the deleted row (the sanitizer
// build reports any use after free).
TEST_F(FrameConnectWidgetTest, ARowRemovedWhileTheAssignDialogIsOpenIsLeftAlone)
{
    ShowBootpRow();
    Found("eth:udp:10.0.0.9:23", 0x24, "", 77);
    QSignalSpy chosen(m_frame.get(), &CConnFrame::FireSelectChanged);
    Row(kMac)->setSelected(true);
    // Runs inside the modal loop of Connect. The refresh has to come before the sweep, since it
    // sets the marks the sweep looks for; that removes the UDP row. The BOOTP row is spared by the
    // sweep and goes with the dropped event.
    m_answerer.AnswerWith([this](QDialog* dialog) {
        m_frame->RefreshList();
        m_frame->OnDelDirtyItem();
        m_frame->OnEventGeneric(kBootpDropped, 0, 0,
                                DevicePayload(kMac, 0x24, "VXR2040", "", 4321));
        // Lets pending events run while the dialog is still open, so that deletions put off to the
        // event loop happen before the choice is accepted.
        QApplication::processEvents();
        dialog->findChild<QLineEdit*>(QStringLiteral("EditIp3"))->setText(QStringLiteral("42"));
        dialog->accept();
    });
    QMetaObject::invokeMethod(m_frame.get(), "on_ButtonConnect_clicked");
    // The tree is empty, yet one record is handed over with the chosen address. It can therefore
    // not have been read from the row after the dialog closed.
    EXPECT_EQ(Server()->childCount(), 0);
    ASSERT_EQ(chosen.size(), 1);
    ASSERT_EQ(m_frame->GetSelectionList().size(), 1);
    EXPECT_EQ(m_frame->GetSelectionList().first().device.connection,
              QStringLiteral("eth:udp:192.168.1.42:-1"));
}

// The service restarted: the browser's own session is gone. Opening the list, or Refresh,
// connects again at once and searches, without a word to the user.
TEST_F(FrameConnectWidgetTest, AfterTheServiceDroppedItsSessionTheListReconnectsAtOnce)
{
    // Both ways run on the same frame, one after the other, so the second case also shows that the
    // session restored by the first is a working one.
    const struct {
        const char* way;
        std::function<void(FrameConnect&)> act;
    } cases[] = {
        {"opening the list", [](FrameConnect& frame) { frame.InitConnectWindow(); }},
        {"Refresh",
         [](FrameConnect& frame) { QMetaObject::invokeMethod(&frame, "on_ButtonReload_clicked"); }},
    };
    m_frame->show();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.way);
        ASSERT_TRUE(m_frame->Client().IsConnected());
        m_service.CloseConnection();
        // The client learns of the closed connection through the event loop, so the test must let
        // events run before it acts. Acting earlier would test a session still believed to be
        // open.
        ASSERT_TRUE(WaitWithEvents([&] { return !m_frame->Client().IsConnected(); }));
        // Taken after the disconnect, so that the expected increase of one belongs to the action
        // alone. Two searches for one action would fail as well.
        const int searches = Searches();
        row.act(*m_frame);
        EXPECT_TRUE(m_frame->Client().IsConnected());
        EXPECT_EQ(Searches(), searches + 1);
        // An empty list means that neither the lost session nor the reconnect opened a modal
        // window.
        EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('|')).toStdString();
    }
}

// The row the user chose stays chosen through the Refresh that follows each hand-over and each
// address assignment, found again by its connection string when the search reports it (a
// controller without a serial number included); no group row takes its place.
TEST_F(FrameConnectWidgetTest, TheUsersRowStaysSelectedThroughTheRefreshAfterEachAction)
{
    const char* const kChosen = "eth:udp:10.0.0.9:23";
    const char* const kAssigned = "eth:udp:192.168.1.40:-1";
    // The actions reach m_tree and m_frame through this at the time they run. That matters because
    // the loop below replaces both for every case, after the table was built.
    const struct {
        const char* action;
        bool bootp;  // the user's row is the BOOTP request, which gets an address first
        std::function<void()> run;
    } cases[] = {
        {"Connect", false, [this] { Button("ButtonConnect")->click(); }},
        {"a double-click", false,
         [this] {
             QTreeWidgetItem* row = m_tree->selectedItems().first();
             m_tree->scrollToItem(row);
             QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {},
                                m_tree->visualItemRect(row).center());
         }},
        {"Bookmark", false,
         [this] {
             // The dialog is rejected, so no bookmark is saved; the refresh is expected to follow
             // all the same.
             m_answerer.AnswerWith([](QDialog* dialog) { dialog->reject(); });
             Button("ButtonBookmark")->click();
         }},
        {"Assign IP", true,
         [this] {
             // Two stages are prepared before the slot runs: the runner picks "Assign IP" from the
             // menu, and the queued answer fills in the dialog which that entry opens.
             AnswerAssign("40");
             m_frame->SetMenuRunnerForTesting([](QMenu& menu, const QPoint&) -> QAction* {
                 for (QAction* action : menu.actions())
                     if (action->text() == QStringLiteral("Assign IP")) return action;
                 return nullptr;
             });
             const QPoint position =
                 m_tree->visualItemRect(m_tree->selectedItems().first()).center();
             QMetaObject::invokeMethod(m_frame.get(), "on_TreeAvailable_customContextMenuRequested",
                                       Q_ARG(QPoint, position));
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.action);
        // Destroys the old frame before the new one is made. A plain assignment would construct
        // the new frame first, and both would exist at once.
        m_frame.reset();
        m_frame = std::make_unique<FrameConnect>();
        m_tree = m_frame->findChild<QTreeWidget*>(QStringLiteral("TreeAvailable"));
        m_frame->show();
        m_frame->InitConnectWindow();
        // The service reports no serial numbers (-1).
        const auto report = [&](bool assigned) {
            Found("eth:udp:10.0.0.2:23");
            Found(kChosen);
            Found("ser:COM3:115200");
            if (assigned)
                Found(kAssigned);
            else
                ShowBootpRow();
        };
        report(false);
        // A real click, so that the selection counts as the user's own choice.
        Click(row.bootp ? Row(kMac) : Row(kChosen));
        // For the BOOTP case the row to expect afterwards is the assigned UDP connection, because
        // its old string no longer exists.
        const QString chosen = QLatin1String(row.bootp ? kAssigned : kChosen);
        // Read before the action, since the refresh may send its search at any point from there
        // on; the search made when the list opened is already counted.
        const int searches = Searches();
        row.run();
        // The Refresh that follows the action, then the search's answers.
        ASSERT_TRUE(WaitWithEvents([&] { return Searches() > searches; }));
        // Gives work still queued after the search a short time to finish, so that a late
        // selection of the group row would be caught by the next line.
        RunEventsFor(50);
        EXPECT_FALSE(SelectedConnections().contains(QStringLiteral("Localhost")));
        report(row.bootp);
        // Comparing the whole list also rules out a second row selected beside the right one, such
        // as the other Ethernet controller.
        EXPECT_EQ(SelectedConnections(), QStringList{chosen});
        // Opened again, the list shows the choice with Connect ready.
        m_frame->hide();
        m_frame->show();
        m_frame->InitConnectWindow();
        // No device events are played after the reopening, so the selection has to last without
        // being found again by a new report.
        EXPECT_EQ(SelectedConnections(), QStringList{chosen});
        EXPECT_TRUE(Button("ButtonConnect")->isEnabled());
    }
}

}  // namespace
