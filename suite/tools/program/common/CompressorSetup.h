#pragma once

#include "data/catalogue/ControllerInfo.h"
#include "settings/ToolSettings.h"

class CProcCommand;

// The compressor a program download runs with: the controller's program limits and
// continuation rule, the preferences' tab size and their "no compression" choice.
class CompressorSetup
{
public:
    // Hands the worker a compressor for this controller and these preferences.
    static bool Apply(CProcCommand* worker, const ControllerInfo& controller,
                      const ToolSettings& preferences);
    // The model byte and axis count the download starters take.
    static quint8 ModelByte(const ControllerInfo& controller);
};
