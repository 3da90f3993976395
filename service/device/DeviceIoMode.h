#pragma once
// The I/O mode of a device connection and the attachment of sessions to it, on the
// connection's I/O thread.
//
// SwitchIoCmdType is the state machine of the mode: which mode may follow which, and which
// transitions need the client that holds the current mode. ProcEvents handles the requests that
// are not DATA: CONNECT attaches the session to the connection's EventClients (the receivers of
// its events), DISCONNECT detaches it, and the last one to leave ends the connection.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

struct DeviceContext;
struct RequesterInfo;

// Switches the context's I/O mode to requested when the transition is allowed (owner: the
// caller holds the current mode). False when refused: the mode stays, except that the reset
// modes always go back to IO_NORMAL.
bool SwitchIoCmdType(DeviceContext& context, std::uint32_t requested, bool owner);

// Handles one CONNECT or DISCONNECT request and answers it; another command only sets
// LastResult -10. LastResult -14 afterwards ends the I/O thread. returnMode may be set to
// IO_NORMAL when the holder of an exclusive mode detaches.
void ProcEvents(DeviceContext& context, const RequesterInfo& requester, std::uint32_t* returnMode,
                tervo::DataHeader* header);

// True for the modes that belong to one client until it gives them back.
bool IsExclusiveIoMode(std::uint32_t mode);
