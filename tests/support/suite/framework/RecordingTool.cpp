/*
 * Stands in for a real tool and writes each call it receives as one line of text, so that a test
 * can compare the log with the calls it expects, in order. Each entry is added before the call is
 * handed to CTervoTool, so anything the base class calls in turn appears after it. Three calls,
 * UpdateEnableState, ApplyPreferences and SaveAllFiles, are logged and go no further.
 */
#include "support/suite/framework/RecordingTool.h"

namespace {
QString Flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

RecordingTool::RecordingTool(int kind, QWidget* parent) : CTervoTool(parent), m_kind(kind) {}

void RecordingTool::SetClient(CTervoClient* client, CProcCommand* worker)
{
    log.append(QStringLiteral("SetClient"));
    CTervoTool::SetClient(client, worker);
}

// The log keeps just the window id; the rest of the status goes to the base class unlogged.
void RecordingTool::SetConnectionInfo(ConnectionStatus status)
{
    log.append(QStringLiteral("SetConnectionInfo(%1)").arg(status.window));
    CTervoTool::SetConnectionInfo(status);
}

// Of both arguments only the code set of the command names is logged, so a change in the
// controller's info alone does not show in the entry.
void RecordingTool::SetDeviceInfo(ControllerInfo info, CommandNameSet names)
{
    log.append(QStringLiteral("SetDeviceInfo(%1)").arg(names.codeSet));
    CTervoTool::SetDeviceInfo(info, names);
}

void RecordingTool::SetFloating(bool floating)
{
    log.append(QStringLiteral("SetFloating(%1)").arg(Flag(floating)));
    CTervoTool::SetFloating(floating);
}

void RecordingTool::SetConnected(bool connected)
{
    log.append(QStringLiteral("SetConnected(%1)").arg(Flag(connected)));
    CTervoTool::SetConnected(connected);
}

void RecordingTool::UpdateEnableState()
{
    log.append(QStringLiteral("UpdateEnableState"));
}

bool RecordingTool::SetViewState(int state)
{
    // A refusal needs both the test's setting and a request to hide; every other state is passed
    // on as usual.
    const bool refused = m_refuseHide && state == ViewHidden;
    log.append(QStringLiteral("SetViewState(%1)%2")
                   .arg(state)
                   .arg(refused ? QStringLiteral(" refused") : QString()));
    // A refused request never reaches the base class, and the caller sees false. The log entry
    // ends in " refused" to tell the two cases apart.
    return refused ? false : CTervoTool::SetViewState(state);
}

void RecordingTool::ApplyCommandChannels(QList<ChannelRecord> channels)
{
    log.append(QStringLiteral("ApplyCommandChannels(%1)").arg(channels.size()));
    // The log has only the number of channels, so the list itself is kept for tests to examine.
    // Each call replaces the former list, and an empty one clears it.
    lastChannels = channels;
    CTervoTool::ApplyCommandChannels(channels);
}

void RecordingTool::SetWindowOrder(QList<ConnectionStatus> order)
{
    log.append(QStringLiteral("SetWindowOrder(%1)").arg(order.size()));
    CTervoTool::SetWindowOrder(order);
}

void RecordingTool::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                       bool write)
{
    // The connection entries are left out of the text: group "Main", index 0 and write on give
    // "SaveWindowSettings(Main, 0, true)".
    log.append(
        QStringLiteral("SaveWindowSettings(%1, %2, %3)").arg(group).arg(index).arg(Flag(write)));
    CTervoTool::SaveWindowSettings(group, index, entries, write);
}

void RecordingTool::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                          bool read)
{
    // Same form as the entry for saving, with the read flag last.
    log.append(
        QStringLiteral("RestoreWindowSettings(%1, %2, %3)").arg(group).arg(index).arg(Flag(read)));
    CTervoTool::RestoreWindowSettings(group, index, entries, read);
}

void RecordingTool::ApplyPreferences()
{
    log.append(QStringLiteral("ApplyPreferences"));
}

void RecordingTool::SaveAllFiles()
{
    log.append(QStringLiteral("SaveAllFiles"));
}

void RecordingTool::OnToolEvent(int type, QString module)
{
    // The module is passed on but not logged, so events of one type from different modules look
    // the same in the log.
    log.append(QStringLiteral("OnToolEvent(%1)").arg(type));
    CTervoTool::OnToolEvent(type, module);
}
