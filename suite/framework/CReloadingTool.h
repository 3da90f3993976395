#pragma once

#include "framework/CTervoTool.h"

// A tool whose controller-dependent parts (name lists, helper groups, checker device) are
// rebuilt by OnReloadCurrentDeviceInfo, and only while the tool is seen: new device
// information that arrives while the tool is hidden is kept pending until it is shown again.
// The Terminal, the Source tool and the Configuration tool share this behaviour; a tool that
// needs more on a view change (the Editor asks to save) overrides SetViewState and calls this
// one once the change is taken.
class CReloadingTool : public CTervoTool
{
    Q_OBJECT

public:
    // The pause between the trigger (device information, or the tool shown again) and the
    // reload, so that a burst of changes settles and the window is on screen first.
    static constexpr int kDeviceInfoReloadDelayMs = 100;

    explicit CReloadingTool(QWidget* parent = nullptr);

    // The base, then OnReloadCurrentDeviceInfo after the delay unless the tool is hidden.
    void SetDeviceInfo(ControllerInfo info, CommandNameSet names) override;
    // The base; leaving ViewHidden with device information pending schedules the reload.
    bool SetViewState(int state) override;

private:
    void ScheduleReload();
};
