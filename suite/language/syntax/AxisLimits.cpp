/*
 * Forces a controller's axis counts into the fixed array sizes: 12 axes become 8, 0 become 1.
 */
#include "language/syntax/AxisLimits.h"

#include <QtGlobal>

ControllerInfo ClampAxisCounts(ControllerInfo controller)
{
    controller.maxAxis = qBound(1, controller.maxAxis, kMaxAxisSlots);
    controller.maxPlane = qBound(0, controller.maxPlane, kMaxPlaneSlots);
    controller.maxImagine = qBound(0, controller.maxImagine, kMaxImaginarySlots);
    return controller;
}
