#pragma once

#include "data/catalogue/ControllerInfo.h"

#include <QString>

// The controller model that the profile names for work without a connected controller:
// <profile group>/ToolProperty/OfflineDevice looked up in the catalogue, or the catalogue's
// default model when that key is empty or absent.
ControllerInfo OfflineControllerInfo(const QString& profile);
