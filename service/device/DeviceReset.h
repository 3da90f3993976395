#pragma once
// The reset of a controller by one client's DATA request in IO_RESET ('L') or
// IO_MASTER_RESET ('M'), on its connection's I/O thread: every client is told, the commands
// queued meanwhile are turned away with -507, the client's reset command (if any) is sent, and
// the controller connection is dropped and made again. After a master reset over Ethernet the
// controller comes back with its factory settings, so the connection is not made again.

#include <cstdint>

#include "common/TervoProtocol.h"

struct DeviceContext;
struct RequesterInfo;

// Pause between dropping the connection and making it again.
constexpr std::uint32_t kResetReconnectPauseMs = 500;
// Texts of the reset events (sent without their NUL).
constexpr const char kResettingText[] = "Device is resetting";
constexpr const char kMasterResettingText[] = "Device is master resetting";
constexpr const char kResetDoneText[] = "Device %s resetted";
constexpr const char kResetNoReconnectText[] = "Device %s resetted without reconnect";
constexpr const char kResetReconnectFailedText[] = "Fail to reconnect %s after reset";

// Carries out the reset request; data (size bytes, possibly none) is the reset command. Always
// true. The mode is IO_NORMAL afterwards; returnMode and header as the I/O thread keeps them.
bool ResetController(DeviceContext& context, const RequesterInfo& requester,
                     std::uint32_t* returnMode, tervo::DataHeader* header, const std::uint8_t* data,
                     std::uint32_t size);
