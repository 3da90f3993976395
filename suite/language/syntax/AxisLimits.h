#pragma once

#include "data/catalogue/ControllerInfo.h"

// Axis counts index fixed arrays (eight axes, two planes, two imaginary axes). Counts from a
// controller or a data file are kept inside those sizes.
constexpr int kMaxAxisSlots = 8;
constexpr int kMaxPlaneSlots = 2;
constexpr int kMaxImaginarySlots = 2;

ControllerInfo ClampAxisCounts(ControllerInfo controller);
