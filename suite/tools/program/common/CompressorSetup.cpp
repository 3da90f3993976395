/*
 * Builds the download compressor from the controller's line and column limits and the tool's
 * settings, gives it to the worker, and derives the model byte from the controller's flag.
 */
#include "tools/program/common/CompressorSetup.h"

#include "client/transfer/CProcCommand.h"
#include "client/transfer/CVxrCompress.h"

bool CompressorSetup::Apply(CProcCommand* worker, const ControllerInfo& controller,
                            const ToolSettings& preferences)
{
    CVxrCompress compressor(controller.maxProgLine, controller.maxProgCol, preferences.TabSize);
    compressor.disabledByPreferences = preferences.DisableCompression;
    compressor.tickContinuation = controller.progTick;
    return worker->SetCompressor(compressor);
}

quint8 CompressorSetup::ModelByte(const ControllerInfo& controller)
{
    // Keeps the low eight bits: 0x1A2 becomes 0xA2.
    return static_cast<quint8>(controller.flag & 0xFF);
}
