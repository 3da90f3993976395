/*
 * Stores one record of view settings in a QSettings object and loads it again. Writing and reading
 * go through the same key constants and the same layout: plain keys first, then an array of
 * connections in which each entry can hold a nested array of sources. Both work inside whichever
 * group the caller has opened, and each array they begin is ended before they return, so the
 * caller's group is current again afterwards. A key or array added to one side needs its
 * counterpart on the other.
 */
#include "tools/scope/ScopeWindowSettings.h"

#include <QSettings>

namespace {

// The keys are spelt as earlier versions wrote them; ini keys are case-sensitive.
const QString kShowCursor = QStringLiteral("ShowCursor");
const QString kShowPoint = QStringLiteral("ShowPoint");
const QString kAdvOption = QStringLiteral("AdvOption");
const QString kTriggerEnabled = QStringLiteral("TriggerEnabled");
const QString kTriggerIndex = QStringLiteral("TriggerIndex");
const QString kTriggerOperand = QStringLiteral("TriggerOperand");
const QString kTriggerId = QStringLiteral("TriggerId");
const QString kTriggerMode = QStringLiteral("TriggerMode");
const QString kTriggerLevel = QStringLiteral("TriggerLevel");
const QString kTriggerOffset = QStringLiteral("TriggerOffset");
const QString kPlotTime = QStringLiteral("PlotTime");
const QString kSelectPlotIndex = QStringLiteral("SelectPlotIndex");
const QString kSelectPlotOperand = QStringLiteral("SelectPlotOperand");
const QString kSelectPlotId = QStringLiteral("SelectPlotiD");
const QString kDeviceSource = QStringLiteral("DeviceSource");
const QString kWindowIdx = QStringLiteral("WindowIdx");
const QString kDataSource = QStringLiteral("DataSource");
const QString kOperand = QStringLiteral("Operand");
const QString kId = QStringLiteral("Id");
const QString kPlotSetting = QStringLiteral("PlotSetting");

// T is deduced from the field passed in, so one helper turns the stored text into bool, int,
// double or QString. A missing key leaves value alone, but a key that is present with
// unconvertible text yields T's default, for example 0.0 for a double.
template <typename T>
void ReadInto(QSettings& settings, const QString& key, T& value)
{
    if (settings.contains(key)) value = settings.value(key).value<T>();
}

}  // namespace

void ScopeWindowSettings::Write(QSettings& settings) const
{
    settings.setValue(kShowCursor, showCursor);
    settings.setValue(kShowPoint, showPoint);
    settings.setValue(kAdvOption, advOption);
    settings.setValue(kTriggerEnabled, triggerEnabled);
    settings.setValue(kTriggerIndex, triggerIndex);
    settings.setValue(kTriggerOperand, triggerOperand);
    settings.setValue(kTriggerId, triggerId);
    settings.setValue(kTriggerMode, triggerMode);
    settings.setValue(kTriggerLevel, triggerLevel);
    settings.setValue(kTriggerOffset, triggerOffset);
    settings.setValue(kPlotTime, plotTime);
    settings.setValue(kSelectPlotIndex, selectPlotIndex);
    settings.setValue(kSelectPlotOperand, selectPlotOperand);
    settings.setValue(kSelectPlotId, selectPlotId);
    // Passing the size stores it at once, so an empty list is recorded as size 0 and leftover
    // entries of a longer list are not read back.
    settings.beginWriteArray(kDeviceSource, devices.size());
    for (int k = 0; k < devices.size(); ++k) {
        // QSettings numbers array entries from 1 in the stored keys: k = 0 writes
        // DeviceSource/1/WindowIdx.
        settings.setArrayIndex(k);
        const ScopeSavedWindow& device = devices[k];
        settings.setValue(kWindowIdx, device.windowIdx);
        // An entry without a connection still takes its place in the array but stores no sources.
        // The nested array is not open yet here, so there is nothing to end.
        if (device.windowIdx == -1) continue;
        settings.beginWriteArray(kDataSource, device.sources.size());
        for (int s = 0; s < device.sources.size(); ++s) {
            settings.setArrayIndex(s);
            settings.setValue(kOperand, device.sources[s].operand);
            settings.setValue(kId, device.sources[s].id);
            settings.setValue(kPlotSetting, device.sources[s].plotSetting);
        }
        // This must come before the next setArrayIndex(k), which acts on the innermost open array.
        settings.endArray();
    }
    settings.endArray();
}

void ScopeWindowSettings::Read(QSettings& settings)
{
    ReadInto(settings, kShowCursor, showCursor);
    ReadInto(settings, kShowPoint, showPoint);
    ReadInto(settings, kAdvOption, advOption);
    ReadInto(settings, kTriggerEnabled, triggerEnabled);
    ReadInto(settings, kTriggerIndex, triggerIndex);
    ReadInto(settings, kTriggerOperand, triggerOperand);
    ReadInto(settings, kTriggerId, triggerId);
    ReadInto(settings, kTriggerMode, triggerMode);
    ReadInto(settings, kTriggerLevel, triggerLevel);
    ReadInto(settings, kTriggerOffset, triggerOffset);
    ReadInto(settings, kPlotTime, plotTime);
    ReadInto(settings, kSelectPlotIndex, selectPlotIndex);
    ReadInto(settings, kSelectPlotOperand, selectPlotOperand);
    ReadInto(settings, kSelectPlotId, selectPlotId);
    // Unlike the plain fields, the list is replaced: entries are appended below, so reading twice
    // into one record must not double them. A missing array therefore gives an empty list.
    devices.clear();
    const int deviceCount = settings.beginReadArray(kDeviceSource);
    for (int k = 0; k < deviceCount; ++k) {
        settings.setArrayIndex(k);
        // A fresh record for each pass, so a missing WindowIdx gives -1 and not the previous
        // entry's position.
        ScopeSavedWindow device;
        ReadInto(settings, kWindowIdx, device.windowIdx);
        // The size is 0 when no such array was stored, and then the loop is skipped, but endArray
        // is still due.
        const int sourceCount = settings.beginReadArray(kDataSource);
        for (int s = 0; s < sourceCount; ++s) {
            settings.setArrayIndex(s);
            ScopeSavedSource source;
            ReadInto(settings, kOperand, source.operand);
            ReadInto(settings, kId, source.id);
            ReadInto(settings, kPlotSetting, source.plotSetting);
            device.sources.append(source);
        }
        settings.endArray();
        devices.append(device);
    }
    settings.endArray();
}
