/*
 * Delays the reload of controller-dependent parts until the tool is seen, using the base's
 * device-info-loaded flag as the mark of pending work.
 */
#include "framework/CReloadingTool.h"

#include <QTimer>

CReloadingTool::CReloadingTool(QWidget* parent) : CTervoTool(parent) {}

void CReloadingTool::SetDeviceInfo(ControllerInfo info, CommandNameSet names)
{
    CTervoTool::SetDeviceInfo(info, names);
    if (GetViewState() != ViewHidden) ScheduleReload();
}

bool CReloadingTool::SetViewState(int state)
{
    // Read before the base call overwrites it; otherwise leaving ViewHidden could not be
    // recognised.
    const int previous = GetViewState();
    CTervoTool::SetViewState(state);
    if (previous == ViewHidden && state != previous && m_deviceInfoLoaded) ScheduleReload();
    return true;
}

void CReloadingTool::ScheduleReload()
{
    // The timer belongs to this window: a tool deleted meanwhile reloads nothing.
    QTimer::singleShot(kDeviceInfoReloadDelayMs, this, &CReloadingTool::OnReloadCurrentDeviceInfo);
}
