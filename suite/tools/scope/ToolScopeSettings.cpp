// ToolScope: its entry of the settings file (the view options, the trigger, the plot time, the
// selected curve and the sources by connection position).
#include "tools/scope/ToolScope.h"

#include "ui_ToolScope.h"

#include "framework/ToolKind.h"
#include "settings/SettingsAccess.h"
#include "tools/scope/ScopeWindowSettings.h"
#include "tools/scope/view/FormScopePlot.h"

#include <QHash>

namespace {

// Save and Restore both open this array, so a changed name makes the settings already saved
// unreachable.
const QString kWindowsArray = QStringLiteral("Windows");

// The position of the connection of that window in the profile's list, -1 when none.
int PositionOf(const QList<ConnectionEntry>& entries, int windowId)
{
    // Without this test an id of -1 would match an entry whose own window is -1 and return a real
    // position.
    if (windowId == -1) return -1;
    for (int position = 0; position < entries.size(); ++position) {
        if (entries[position].window == windowId) return position;
    }
    return -1;
}

}  // namespace

void ToolScope::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                   bool write)
{
    CTervoTool::SaveWindowSettings(group, index, entries, write);
    // With write false only the base class has its turn; nothing of the Scope is collected or
    // stored.
    if (!write) return;
    ScopeWindowSettings saved;
    saved.showCursor = m_ui->actionShowCursor->isChecked();
    saved.showPoint = m_ui->actionShowPoints->isChecked();
    saved.advOption = m_ui->actionAdvancedOption->isChecked();
    saved.triggerEnabled = m_ui->GroupTrigger->isChecked();
    // An empty trigger box gives an empty text, which splits into one part and not three, so the
    // trigger fields of the saved settings keep their defaults. The key "4$Speed$7" gives window
    // 4, operand Speed and plot id 7. An operand that itself held a "$" would give four parts and
    // be left out as well.
    const QStringList parts =
        m_ui->ComboSource->currentData().toString().split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (parts.size() == 3) {
        // The window id is turned into a list position, which Restore can map back to whatever
        // window the connection then has. If window 4 belongs to the second entry, 1 is stored.
        saved.triggerIndex = PositionOf(entries, parts[0].toInt());
        saved.triggerOperand = parts[1];
        saved.triggerId = parts[2].toInt();
    }
    saved.triggerMode = m_ui->ComboMode->currentIndex();
    saved.triggerLevel = m_ui->SpinLevel->value();
    saved.triggerOffset = m_ui->SpinOffset->value();
    saved.plotTime = m_form->TotalTime();
    const ScopePlotRef selected = m_form->SelectedPlot();
    saved.selectPlotIndex = selected.windowId;
    saved.selectPlotOperand = selected.key;
    saved.selectPlotId = selected.plotId;
    for (int windowId : WindowsInUse()) {
        ScopeSavedWindow device;
        device.windowIdx = PositionOf(entries, windowId);
        // A window that is not in the profile's list is still appended below, but with position -1
        // and no sources, and Restore passes over it.
        if (device.windowIdx != -1) {
            for (const ScopeChannelRef& channel : m_engine.ListChannels(windowId)) {
                ScopeSavedSource source;
                source.operand = channel.operand;
                source.id = channel.plotId;
                source.plotSetting =
                    m_form->CurveSettingsText(windowId, channel.operand, channel.plotId);
                device.sources.append(source);
            }
        }
        saved.devices.append(device);
    }

    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(GetToolKind()));
    // One call writes a single element, the one at index, but the length given is that of the
    // whole connection list, so the elements written by other calls stay within the array.
    settings.beginWriteArray(kWindowsArray, entries.size());
    settings.setArrayIndex(index);
    saved.Write(settings);
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

void ToolScope::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                      bool read)
{
    CTervoTool::RestoreWindowSettings(group, index, entries, read);
    if (!read) return;
    // Until the container sends the real order, the profile's list stands for it.
    QList<ConnectionStatus> order;
    for (const ConnectionEntry& entry : entries) {
        ConnectionStatus status;
        status.Reset();
        status.window = entry.window;
        status.status = entry.display;
        status.connection = entry.connection;
        order.append(status);
    }
    m_windowOrder = order;

    // Missing keys keep what the window shows now.
    ScopeWindowSettings saved;
    saved.showCursor = m_ui->actionShowCursor->isChecked();
    saved.showPoint = m_ui->actionShowPoints->isChecked();
    saved.advOption = m_ui->actionAdvancedOption->isChecked();
    saved.triggerEnabled = m_ui->GroupTrigger->isChecked();
    saved.triggerMode = m_ui->ComboMode->currentIndex();
    saved.triggerLevel = m_ui->SpinLevel->value();
    saved.triggerOffset = m_ui->SpinOffset->value();
    saved.plotTime = m_form->TotalTime();
    {
        // The settings object lives only in this block, so it is gone before the controls and the
        // engine below are changed.
        SettingsAccess settings;
        settings.beginGroup(group);
        settings.beginGroup(ToolKindKey(GetToolKind()));
        settings.beginReadArray(kWindowsArray);
        settings.setArrayIndex(index);
        saved.Read(settings);
        settings.endArray();
        settings.endGroup();
        settings.endGroup();
    }
    // Stored positions can be -1, or too large when the profile has lost connections since the
    // save. With two entries, position 2 is rejected; without the test it would index past the end
    // of the list.
    const auto validPosition = [&entries](int position) {
        return position >= 0 && position < entries.size();
    };

    // Plot ids are those of the saving run: each restored source gets a new one.
    QHash<int, int> newIds;
    for (const ScopeSavedWindow& device : saved.devices) {
        if (!validPosition(device.windowIdx)) continue;
        const int windowId = entries[device.windowIdx].window;
        for (const ScopeSavedSource& source : device.sources) {
            const int plotId = AddSourceByOperand(windowId, source.operand);
            // A source that could not be added gets no entry in newIds, so a trigger or selection
            // that refers to it resolves to -1 further down.
            if (plotId < 0) continue;
            // If two saved sources share an id, the first one restored keeps the mapping.
            if (!newIds.contains(source.id)) newIds.insert(source.id, plotId);
            const DataRecordField field = m_form->ApplyCurveSettingsText(
                windowId, source.operand, plotId, source.plotSetting);
            // The plot parses the saved text into a field, and the engine gets that same field, so
            // the capture decodes the channel with the settings the curve shows.
            m_engine.UpdateOperandField(windowId, source.operand, plotId, field);
        }
    }

    m_ui->GroupTrigger->setChecked(saved.triggerEnabled);
    const int triggerId = newIds.value(saved.triggerId, -1);
    if (validPosition(saved.triggerIndex)) {
        // The key is rebuilt from the present window id and the new plot id, since the trigger box
        // lists its items under those. An unmapped id makes the key end in "$-1", which no source
        // restored above has, so the box keeps its current selection.
        const QString key =
            SourceKey(entries[saved.triggerIndex].window, saved.triggerOperand, triggerId);
        for (int k = 0; k < m_ui->ComboSource->count(); ++k) {
            if (m_ui->ComboSource->itemData(k).toString() == key)
                m_ui->ComboSource->setCurrentIndex(k);
        }
    }
    m_ui->ComboMode->setCurrentIndex(saved.triggerMode);
    m_ui->SpinLevel->setValue(saved.triggerLevel);
    // The plot time first: it gives the offset box its range (half the time either way), so an
    // offset beyond the default span is not clamped on the way in.
    m_form->SetTotalTime(saved.plotTime);
    m_ui->SpinOffset->setValue(saved.triggerOffset);
    OnTriggerEnabled(true);

    m_ui->actionShowCursor->setChecked(saved.showCursor);
    // Setting an action's check mark signals nothing when the state stays the same, so the plot is
    // told directly here and for the two options below.
    m_form->OnShowCursor(saved.showCursor);
    m_ui->actionShowPoints->setChecked(saved.showPoint);
    m_form->OnShowDataPoints(saved.showPoint);
    m_ui->actionAdvancedOption->setChecked(saved.advOption);
    m_form->OnSetAdvanceVisible(saved.advOption);

    ScopePlotRef selected;
    selected.windowId = saved.selectPlotIndex;
    selected.key = saved.selectPlotOperand;
    // The stored id is from the saving run too, so it goes through the same map. This has to
    // follow the source loop, which fills the map and creates the curves to select from.
    selected.plotId = newIds.value(saved.selectPlotId, -1);
    m_form->SelectPlot(selected);
}
