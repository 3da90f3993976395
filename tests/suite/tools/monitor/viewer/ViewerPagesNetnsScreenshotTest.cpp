// Pictures of the Viewer's pages with the simulator's records, under a virtual display:
// build/test/screenshots/viewer-page0.png to viewer-page5.png, viewer-page2-q.png,
// viewer-page2-s2.png and viewer-page2-s6.png.

#include "tools/monitor/viewer/ToolViewer.h"

#include "support/suite/endtoend/ToolFixture.h"

#include <QLabel>

namespace {

struct PageCase {
    const char* model;
    int variant;  // --io-variant, 0 for none
    int page;
    const char* picture;
};

// Values fixed for the pictures, so that they show the same numbers each time.
const char* const kFields[] = {
    "Axis:AxisA:Motor=12345",
    "Axis:AxisB:Motor=-2500",
    "Axis:AxisA:Torque=16384",
    "Axis:AxisA:Velocity=10240",
    "GeneralStatus:HandleA=0x1B",
    "GeneralStatus:ThreadStatus=5",
    "GeneralIo:I0=0xA5A4",
    "GeneralStatus:AmplifierStatus=0x81000000",
    "MISC:ZC=-1",
    "GeneralIo:AO3=40000",
    "GeneralIo:ThreadStatus=5",  // the single-axis controllers keep it there
};

class ViewerPagesNetnsScreenshotTest : public ToolScreenshotFixture,
                                       public ::testing::WithParamInterface<PageCase>
{};

TEST_P(ViewerPagesNetnsScreenshotTest, Page)
{
    const PageCase& c = GetParam();
    QStringList switches = {QStringLiteral("--model"), QLatin1String(c.model)};
    if (c.variant != 0) switches << QStringLiteral("--io-variant") << QString::number(c.variant);
    for (const char* field : kFields)
        switches << QStringLiteral("--field") << QLatin1String(field);
    ASSERT_TRUE(StartSimulator(switches));
    auto* viewer = StartTool<ToolViewer>(ToolKindViewer);
    ASSERT_NE(viewer, nullptr);
    if (c.page == 0) {
        // No model of ours lacks a page: a description without one shows the message.
        ControllerInfo none;
        none.name = QStringLiteral("VXR0000");
        viewer->SetDeviceInfo(none, CommandNameSet());
    } else {
        auto* sample = viewer->Page(c.page)->findChild<QLabel*>(QStringLiteral("LabelSample"));
        ASSERT_NE(sample, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return sample->text().toInt() > 0; }));
        // One more refresh, so that every panel shows the same record.
        const QString shown = sample->text();
        ASSERT_TRUE(WaitUntil([&] { return sample->text() != shown; }));
    }
    EXPECT_EQ(viewer->CurrentPage(), c.page);
    Screenshot(QLatin1String(c.picture));
}

INSTANTIATE_TEST_SUITE_P(EveryPage, ViewerPagesNetnsScreenshotTest,
                         ::testing::Values(PageCase{"VXR4080", 0, 0, "viewer-page0"},
                                           PageCase{"VXR4080", 0, 1, "viewer-page1"},
                                           PageCase{"ZEB-Q400", 4, 2, "viewer-page2"},
                                           PageCase{"VXR1010", 0, 3, "viewer-page3"},
                                           PageCase{"ZEB-R100", 0, 4, "viewer-page4"},
                                           PageCase{"VXR2040", 0, 5, "viewer-page5"},
                                           PageCase{"ZEB-Q400", 5, 2, "viewer-page2-q"},
                                           PageCase{"ZEB-Q400", 6, 2, "viewer-page2-s2"},
                                           PageCase{"ZEB-Q400", 3, 2, "viewer-page2-s6"}),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             std::string name = info.param.picture;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
