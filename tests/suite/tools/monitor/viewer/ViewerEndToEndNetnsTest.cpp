// The Viewer end to end: the service and the simulated controller in a private network, a
// connected dashboard page and the Viewer made by its container, for each model family.

#include "tools/monitor/viewer/ToolViewer.h"

#include "client/channel/CTervoClient.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "tools/monitor/viewer/panels/FormAmpStatusGroup.h"
#include "tools/monitor/viewer/panels/FormAxisGroup.h"
#include "tools/monitor/viewer/panels/FormEthGroup.h"
#include "tools/monitor/viewer/panels/FormIoGroup.h"
#include "tools/monitor/viewer/panels/FormVXR70IO.h"
#include "tools/monitor/viewer/panels/FormZebAnalog.h"

#include "PanelTestKit.h"

#include "support/suite/endtoend/ToolFixture.h"

#include <QAbstractButton>
#include <QLabel>

#include <ostream>
#include <vector>

using namespace paneltest;

namespace {

// The name becomes the last part of the test's name, so it must be unique in the list and made of
// letters, digits or underscores.
struct ModelCase {
    const char* model;
    int variant;  // --io-variant, 0 for none
    int page;
    const char* name;
};

// Fields the test fixes in the simulator's records, and how the panels show them.
const char* const kFields[] = {
    "Axis:AxisA:Motor=12345",
    "Axis:AxisA:Torque=16384",
    "GeneralIo:I0=0xA5A4",  // input bank 0, bit 0 clear
    "GeneralIo:DIn=0xA4",
    "GeneralStatus:HandleA=0x1B",
    "GeneralStatus:AmplifierStatus=0x81000000",
};

// For ZEB-Q400 with variant 3 this gives --model ZEB-Q400 --io-variant 3, followed by one --field
// pair for each entry of kFields.
QStringList Switches(const ModelCase& c)
{
    QStringList switches = {QStringLiteral("--model"), QLatin1String(c.model)};
    if (c.variant != 0) switches << QStringLiteral("--io-variant") << QString::number(c.variant);
    for (const char* field : kFields)
        switches << QStringLiteral("--field") << QLatin1String(field);
    return switches;
}

QString SampleText(ToolViewer* viewer)
{
    // The label is looked up by object name inside the current page, so the labels of other pages
    // are not found. A page without one gives an empty text, which toInt turns into 0: a wait for
    // a positive count then runs out instead of crashing.
    auto* sample =
        viewer->Page(viewer->CurrentPage())->findChild<QLabel*>(QStringLiteral("LabelSample"));
    return sample == nullptr ? QString() : sample->text();
}

// ToolFixture is already a test fixture, so the parameter comes in through WithParamInterface and
// not through TestWithParam, which would add a second test base.
class ViewerEndToEndNetnsTest : public ToolFixture, public ::testing::WithParamInterface<ModelCase>
{};

TEST_P(ViewerEndToEndNetnsTest, ShowsTheModelsPageWithTheRecordsValues)
{
    const ModelCase& c = GetParam();
    // The simulator gets its model and fixed fields at start, before the tool connects and asks
    // for records.
    ASSERT_TRUE(StartSimulator(Switches(c)));
    auto* viewer = StartTool<ToolViewer>(ToolKindViewer);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->CurrentPage(), c.page);
    EXPECT_TRUE(Simulator().WaitForReceived("DR 10\r")) << Simulator().Transcript().toStdString();

    // The sample count advances.
    ASSERT_TRUE(WaitUntil([&] { return SampleText(viewer).toInt() > 0; }));
    const QString first = SampleText(viewer);
    EXPECT_TRUE(WaitUntil([&] { return SampleText(viewer) != first; }));

    QWidget* page = viewer->Page(c.page);
    // The pages hold different panels. A panel this page lacks is not found and its checks are
    // skipped, so one test body serves every family.
    if (auto* axes = page->findChild<FormAxisGroup*>()) {
        // The raw torque 16384 must be shown as 5.000, while the motor position is shown unscaled.
        EXPECT_TRUE(WaitUntil([&] {
            return axes->ValueLabel(0, FormAxisGroup::ItemMotor)->text() ==
                       QStringLiteral("12345") &&
                   axes->ValueLabel(0, FormAxisGroup::ItemTorque)->text() ==
                       QStringLiteral("5.000");
        }));
    }
    if (auto* io = page->findChild<FormIoGroup*>()) {
        // Waits for the first LED alone, then compares the whole row so that a failure prints the
        // letters. Bank 0 is the low byte of I0, 0xA4: from bit 0 upwards its bits are 0 0 1 0 0 1
        // 0 1, and a clear bit gives G, a set one R.
        EXPECT_TRUE(WaitUntil([&] { return Row(io->InputRow(0)).startsWith(QLatin1Char('G')); }));
        EXPECT_EQ(Row(io->InputRow(0)), QStringLiteral("GGRGGRGR"));  // 0xA4 inverted
    }
    if (auto* io = page->findChild<FormVXR70IO*>()) {
        EXPECT_TRUE(
            WaitUntil([&] { return Row(io->Digital().inputs[0]) == QStringLiteral("GGRGGRGR"); }));
    }
    if (auto* io = page->findChild<FormZebAnalog*>()) {
        EXPECT_TRUE(
            WaitUntil([&] { return Row(io->Digital().inputs[0]) == QStringLiteral("GGRGGRGR"); }));
    }
    if (auto* eth = page->findChild<FormEthGroup*>()) {
        // The field is set as 0x1B, and the panel writes the hexadecimal digits in lower case.
        EXPECT_TRUE(
            WaitUntil([&] { return eth->HandleLabel(0)->text() == QStringLiteral("0x1b"); }));
    }
    if (auto* amp = page->findChild<FormAmpStatusGroup*>()) {
        // 0x81000000 has bits 24 and 31 set. Once the first LED is on, a record with these bits
        // has been drawn, so the two checks after it need no wait; the last one sees that a clear
        // bit leaves its LED off.
        EXPECT_TRUE(WaitUntil([&] {
            return On(
                amp->GroupLed(FormAmpStatusGroup::RowOverCurrent, FormAmpStatusGroup::SideAtoD));
        }));
        EXPECT_TRUE(
            On(amp->GroupLed(FormAmpStatusGroup::RowUnderVoltage, FormAmpStatusGroup::SideEtoH)));
        EXPECT_FALSE(
            On(amp->GroupLed(FormAmpStatusGroup::RowOverVoltage, FormAmpStatusGroup::SideAtoD)));
    }
}

// ZEB-Q400 appears once for each variant from 1 to 6, all on page 2, since the variant changes the
// banks and not the page.
INSTANTIATE_TEST_SUITE_P(
    EveryFamily, ViewerEndToEndNetnsTest,
    ::testing::Values(
        ModelCase{"VXR4080", 0, 1, "EightAxes"}, ModelCase{"VXR1010", 0, 3, "SingleAxis"},
        ModelCase{"ZEB-R100", 0, 4, "RemoteIoWithAxes"}, ModelCase{"VXR2040", 0, 5, "FourAxes"},
        ModelCase{"ZEB-Q400", 1, 2, "RemoteIoS3"}, ModelCase{"ZEB-Q400", 2, 2, "RemoteIoE3"},
        ModelCase{"ZEB-Q400", 3, 2, "RemoteIoS6"}, ModelCase{"ZEB-Q400", 4, 2, "RemoteIoE2"},
        ModelCase{"ZEB-Q400", 6, 2, "RemoteIoS2"}, ModelCase{"ZEB-Q400", 5, 2, "RemoteIoQ500"}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// Models whose simulated records leave input banks all off from the start (no input set):
// the rows of those banks must show their inputs off from the first record on.
struct AllOffCase {
    const char* model;
    int variant;  // --io-variant, 0 for none
    // Indexes of input rows, counted from 0, in the digital panel the model's page has.
    std::vector<int> banks;
    const char* name;
};

// GoogleTest finds this function through the argument's namespace and prints the case by name;
// without it the failure text would show the raw bytes of the struct.
void PrintTo(const AllOffCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewerAllOffInputsNetnsTest : public ToolFixture,
                                    public ::testing::WithParamInterface<AllOffCase>
{};

TEST_P(ViewerAllOffInputsNetnsTest, BanksWithEveryInputOffShowThemOffFromTheFirstRecord)
{
    const AllOffCase& c = GetParam();
    // No --field switch is added here: a fixed input value could set bits in the banks that must
    // stay off.
    QStringList switches = {QStringLiteral("--model"), QLatin1String(c.model)};
    if (c.variant != 0) switches << QStringLiteral("--io-variant") << QString::number(c.variant);
    ASSERT_TRUE(StartSimulator(switches));
    auto* viewer = StartTool<ToolViewer>(ToolKindViewer);
    ASSERT_NE(viewer, nullptr);
    // Two records shown, so the panels have had the first and the next.
    ASSERT_TRUE(WaitUntil([&] { return SampleText(viewer).toInt() > 0; }));
    const QString first = SampleText(viewer);
    ASSERT_TRUE(WaitUntil([&] { return SampleText(viewer) != first; }));

    QWidget* page = viewer->Page(viewer->CurrentPage());
    auto* io = page->findChild<FormIoGroup*>();
    auto* remote = page->findChild<FormZebAnalog*>();
    // A page has one of the two panels. The choice in the loop falls back to the remote one
    // without a further check, so this must stop the test when both are missing.
    ASSERT_TRUE(io != nullptr || remote != nullptr);
    for (int bank : c.banks) {
        const FormIoPanel* row =
            io != nullptr ? io->InputRow(bank) : remote->Digital().inputs[bank];
        // The row must be one this model displays; a hidden row could match the expected colours
        // without telling the user anything.
        ASSERT_TRUE(row->isVisibleTo(page)) << bank;
        // Eight inputs that are off give eight G, the colour of a clear bit.
        EXPECT_EQ(Row(row), QStringLiteral("GGGGGGGG")) << "bank " << bank;
    }
}

// VXR7040 covers the banks above the first ones in the FormIoGroup panel, and the six-bank
// ZEB-Q400 its last two, indexes 4 and 5.
INSTANTIATE_TEST_SUITE_P(Models, ViewerAllOffInputsNetnsTest,
                         ::testing::Values(AllOffCase{"VXR7040", 0, {7, 8, 9}, "ExtendedBanks"},
                                           AllOffCase{"ZEB-Q400", 3, {4, 5}, "RemoteIoS6"}),
                         [](const ::testing::TestParamInfo<AllOffCase>& info) {
                             return std::string(info.param.name);
                         });

using ViewerSubscriptionNetnsTest = ToolFixture;

TEST_F(ViewerSubscriptionNetnsTest, HidingWithdrawsAndAResetSubscribesAgain)
{
    // The controller stays off the link for a while after a reset, so that the disconnected
    // state can be seen.
    ASSERT_TRUE(StartSimulator({QStringLiteral("--model"), QStringLiteral("VXR4080"),
                                QStringLiteral("--reboot-time"), QStringLiteral("500")}));
    auto* viewer = StartTool<ToolViewer>(ToolKindViewer);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(Simulator().WaitForReceived("DR 10\r"));

    // The first DR 10 is dropped from the transcript, so the one awaited after ViewShown can only
    // be a new subscription.
    Simulator().ClearTranscript();
    viewer->SetViewState(CTervoTool::ViewHidden);
    EXPECT_TRUE(Simulator().WaitForReceived("DR 0\r")) << Simulator().Transcript().toStdString();
    viewer->SetViewState(CTervoTool::ViewShown);
    ASSERT_TRUE(Simulator().WaitForReceived("DR 10\r"));

    // A reset (the page's Reconnect button) takes the tool through disconnected to connected, and it subscribes again.
    Simulator().ClearTranscript();
    auto* reset = Page()->findChild<QAbstractButton*>(QStringLiteral("ToolReconnect"));
    ASSERT_NE(reset, nullptr);
    reset->click();
    // The two waits must stay in this order: the page is enabled before the click, so waiting for
    // the enabled state first would succeed at once and prove nothing.
    EXPECT_TRUE(WaitUntil([&] { return !viewer->Page(1)->parentWidget()->isEnabled(); }));
    EXPECT_TRUE(WaitUntil([&] { return viewer->Page(1)->parentWidget()->isEnabled(); }));
    // The transcript was cleared just before the click, so this DR 10 was sent after the reset
    // began.
    EXPECT_TRUE(Simulator().WaitForReceived("DR 10\r")) << Simulator().Transcript().toStdString();
}

TEST_F(ViewerSubscriptionNetnsTest, AnotherWishOfThePagesClientStaysInForceWhenTheViewerWithdraws)
{
    ASSERT_TRUE(StartSimulator({QStringLiteral("--model"), QStringLiteral("VXR4080")}));
    auto* viewer = StartTool<ToolViewer>(ToolKindViewer);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(Simulator().WaitForReceived("DR 10\r"));

    // Another tool of the page asks for records at a slower rate: the faster one holds.
    CTervoClient* client = Page()->GetClient();
    // The last argument 0 makes this a new requester; the id returned is needed to withdraw the
    // wish at the end.
    const int other = client->RequestDataRecord(QStringLiteral("DR 20\r"), 20, 0);
    QByteArray reply;
    // Registering a wish does not send it, so it is applied explicitly. The transcript is cleared
    // afterwards, leaving only what the hiding causes.
    client->ApplyDataRecord(reply);
    Simulator().ClearTranscript();
    viewer->SetViewState(CTervoTool::ViewHidden);
    EXPECT_TRUE(Simulator().WaitForReceived("DR 20\r")) << Simulator().Transcript().toStdString();
    // Checked after DR 20 has arrived, when the viewer's withdrawal has already had its effect.
    EXPECT_FALSE(Simulator().Received().contains("DR 0\r"));
    // The records keep coming for the other tool.
    int records = 0;
    // The lambda holds a reference to a local counter while the client lives on after this test
    // body, so the connection must be removed before the counter goes out of scope. The wait below
    // is an EXPECT for that reason: a failure still reaches the disconnect.
    const QMetaObject::Connection counting =
        QObject::connect(client, &CTervoClient::EventDataRecord, client, [&records] { ++records; });
    EXPECT_TRUE(WaitUntil([&] { return records > 2; }));
    QObject::disconnect(counting);

    // Withdraws the second wish under its own id and applies the change, so that the page's client
    // is not left with it.
    client->RequestDataRecord(QStringLiteral("DR 0\r"), 0, other);
    client->ApplyDataRecord(reply);
}

using ViewerPciNetnsTest = ToolFixture;

TEST_F(ViewerPciNetnsTest, ThroughThePciCardSubscribesAtTheCardsRate)
{
    // A card model: its smallest record period is the card rate the Viewer asks for.
    UsePciCard();
    ASSERT_TRUE(
        StartSimulator({QStringLiteral("--model"), QStringLiteral("VXR1800"),
                        QStringLiteral("--field"), QStringLiteral("Axis:AxisA:Motor=12345")}));
    auto* viewer = StartTool<ToolViewer>(ToolKindViewer);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->CurrentPage(), 5);
    EXPECT_TRUE(Simulator().WaitForReceived("DR 8\r")) << Simulator().Transcript().toStdString();
    // The Ethernet rate must not be asked for at any moment, not even before the card's rate.
    EXPECT_FALSE(Simulator().Received().contains("DR 10\r"));
    ASSERT_TRUE(WaitUntil([&] { return SampleText(viewer).toInt() > 0; }));
    auto* axes = viewer->Page(5)->findChild<FormAxisGroup*>();
    ASSERT_NE(axes, nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        return axes->ValueLabel(0, FormAxisGroup::ItemMotor)->text() == QStringLiteral("12345");
    }));

    // Cleared so that the DR 0 awaited next comes from hiding the viewer and not from an earlier
    // step.
    Simulator().ClearTranscript();
    viewer->SetViewState(CTervoTool::ViewHidden);
    EXPECT_TRUE(Simulator().WaitForReceived("DR 0\r")) << Simulator().Transcript().toStdString();
}

}  // namespace
