// The Viewer's page-1 panels when every value of a record changes: no panel is laid out again
// (value labels and LEDs keep their size), and what the window shows afterwards, repainted
// only where cells changed, equals a panel painted afresh with that record.

#include "tools/monitor/viewer/panels/CellRepaint.h"
#include "tools/monitor/viewer/panels/FormAmpStatusGroup.h"
#include "tools/monitor/viewer/panels/FormAxisGroup.h"
#include "tools/monitor/viewer/panels/FormAxisStatusGroup.h"
#include "tools/monitor/viewer/panels/FormCoordGroup.h"
#include "tools/monitor/viewer/panels/FormIoGroup.h"
#include "tools/monitor/viewer/panels/FormStatusGroup.h"

#include "PanelTestKit.h"

#include "support/suite/framework/WidgetApplication.h"

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <ostream>
#include <memory>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

constexpr int kRecordSize = 400;

// Counts the layout requests that reach a widget or any widget inside it.
class LayoutRequestCounter : public QObject
{
public:
    explicit LayoutRequestCounter(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~LayoutRequestCounter() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_root || m_root->isAncestorOf(widget)) ++count;
        }
        return false;
    }

private:
    QWidget* m_root;
};

struct PanelCase {
    const char* name;
    std::function<QWidget*()> make;
    std::function<void(QWidget*, const ViewerFieldTable&, const QByteArray&)> show;
    ViewerFieldTable table;
};

void PrintTo(const PanelCase& c, std::ostream* out)
{
    *out << c.name;
}

template <typename Panel>
PanelCase Case(const char* name, std::function<Panel*()> make, ViewerFieldTable table)
{
    return {name, [make] { return make(); },
            [](QWidget* panel, const ViewerFieldTable& fields, const QByteArray& record) {
                static_cast<Panel*>(panel)->ShowDataRecord(kPrefix, fields, record);
            },
            table};
}

ViewerFieldTable EightAxes()
{
    return Fields({{"Axis:AxisA", 4},
                   {"Axis:AxisB", 40},
                   {"Axis:AxisC", 76},
                   {"Axis:AxisD", 112},
                   {"Axis:AxisE", 148},
                   {"Axis:AxisF", 184},
                   {"Axis:AxisG", 220},
                   {"Axis:AxisH", 256}});
}

QByteArray Filled(char pattern)
{
    return QByteArray(kRecordSize, pattern);
}

// Every label's text and picture, to see that the second record changed the panel.
QStringList Shown(const QWidget* panel)
{
    QStringList shown;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        shown << label->text() + QLatin1Char('/') +
                     QString::number(label->pixmap(Qt::ReturnByValue).cacheKey());
    return shown;
}

// What the window's backing store holds, as the screen shows it.
QImage OnScreen(QWidget* panel)
{
    return panel->windowHandle()
        ->screen()
        ->grabWindow(panel->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

class ViewerPanelRepaintWidgetTest : public ::testing::TestWithParam<PanelCase>
{
protected:
    void SetUp() override { EnsureWidgetApplication(); }
};

TEST_P(ViewerPanelRepaintWidgetTest, EveryValueChangingKeepsTheLayoutAndRepaintsWhatChanged)
{
    const PanelCase& c = GetParam();
    std::unique_ptr<QWidget> panel(c.make());
    panel->show();
    CellRepaint::BeginRefresh();
    c.show(panel.get(), c.table, Filled(char(0x55)));
    // A new window settles in two rounds: its own layout, then the one its children ask for.
    QApplication::processEvents();
    QApplication::processEvents();
    const QStringList before = Shown(panel.get());

    LayoutRequestCounter requests(panel.get());
    CellRepaint::BeginRefresh();
    c.show(panel.get(), c.table, Filled(char(0xAA)));
    QApplication::processEvents();
    EXPECT_NE(Shown(panel.get()), before) << "the second record changed nothing";
    EXPECT_EQ(requests.count, 0);

    // The same panel painted whole with the second record.
    const QImage repainted = OnScreen(panel.get());
    const QImage whole = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(repainted.size(), whole.size());
    EXPECT_TRUE(repainted == whole) << "a changed cell was not repainted";
}

INSTANTIATE_TEST_SUITE_P(
    PageOnePanels, ViewerPanelRepaintWidgetTest,
    ::testing::Values(Case<FormAxisGroup>(
                          "AxisData", [] { return new FormAxisGroup(1, 8, false); }, EightAxes()),
                      Case<FormAxisStatusGroup>(
                          "AxisStatus", [] { return new FormAxisStatusGroup(8); }, EightAxes()),
                      Case<FormCoordGroup>(
                          "Coordinated", [] { return new FormCoordGroup(1, true, true); },
                          Fields({{"Coordinated:SPlane", 4}, {"Coordinated:TPlane", 16}})),
                      Case<FormStatusGroup>(
                          "GeneralStatus", [] { return new FormStatusGroup(1); },
                          Fields({{"Header:Sample", 4}, {"GeneralStatus", 8}})),
                      Case<FormAmpStatusGroup>(
                          "Amplifier", [] { return new FormAmpStatusGroup(8); },
                          Fields({{"GeneralStatus:AmplifierStatus", 4}})),
                      Case<FormIoGroup>(
                          "Io", [] { return new FormIoGroup; },
                          Fields({{"GeneralIo:I0", 4},
                                  {"GeneralIo:O0", 6},
                                  {"GeneralIo:EI0", 8},
                                  {"GeneralIo:EO0", 16}}))),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

}  // namespace
