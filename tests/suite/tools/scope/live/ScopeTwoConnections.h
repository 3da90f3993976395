#pragma once
// The launcher with two pages connected to two simulated controllers, and the Scope started
// from the first page's dashboard with three sources: the analog inputs of axes A and B of the
// second controller and that of axis A of the first.
#include "tools/scope/ToolScope.h"

#include "support/suite/endtoend/TwoControllerLauncher.h"
#include "tools/scope/view/CScopePlotCurveInfo.h"
#include "tools/scope/view/FormScopePlot.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <map>
#include <vector>

class ScopeTwoConnections : public TwoControllerLauncher
{
protected:
    using TwoControllerLauncher::TwoControllerLauncher;

    ToolScope* StartScopeWithThreeSources()
    {
        if (!StartControllers() || !ConnectPages()) return nullptr;
        auto* scope = StartTool<ToolScope>(ToolKindScope, 0);
        if (scope == nullptr) return nullptr;
        scope->OnAddDataFromMap(Window(0), QStringLiteral("MAP_M4:Axis:AxisA:Analog"));
        scope->OnAddDataFromMap(Window(1), QStringLiteral("MAP_M4:Axis:AxisA:Analog"));
        scope->OnAddDataFromMap(Window(1), QStringLiteral("MAP_M4:Axis:AxisB:Analog"));
        EXPECT_EQ(scope->Plot()->PlotEntries().size(), 3);
        return scope;
    }

    static QPushButton* Button(ToolScope* scope, QDialogButtonBox::StandardButton which)
    {
        return scope->findChild<QDialogButtonBox*>(QStringLiteral("ButtonBoxStart"))->button(which);
    }

    // Every curve of the plot by the window it belongs to.
    static std::map<int, std::vector<CScopePlotCurveInfo*>> CurvesByWindow(ToolScope* scope)
    {
        std::map<int, std::vector<CScopePlotCurveInfo*>> curves;
        for (int slot = 0; slot < FormScopePlot::kSlotCount; ++slot) {
            for (CScopePlotCurveInfo* curve : scope->Plot()->SlotCurves(slot))
                curves[curve->windowId].push_back(curve);
        }
        return curves;
    }

    // The fewest points any curve of the window draws.
    static int FewestPoints(ToolScope* scope, int window)
    {
        const auto curves = CurvesByWindow(scope);
        const auto found = curves.find(window);
        if (found == curves.end()) return 0;
        int fewest = -1;
        for (const CScopePlotCurveInfo* curve : found->second)
            fewest = fewest < 0 ? curve->PointsPlotted() : std::min(fewest, curve->PointsPlotted());
        return std::max(fewest, 0);
    }

    // The sample time of the newest point the window's first curve holds.
    static int NewestTime(ToolScope* scope, int window)
    {
        const auto curves = CurvesByWindow(scope);
        const auto found = curves.find(window);
        if (found == curves.end() || found->second.empty()) return -1;
        const RecordChannelBuffer& buffer = found->second.front()->buffer;
        if (buffer.count <= 0 || !buffer.HasStorage()) return -1;
        return buffer.samples[buffer.count - 1].time;
    }
};
