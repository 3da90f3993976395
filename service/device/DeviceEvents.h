#pragma once
// Telling a controller where its unsolicited output (messages, interrupts, data records) goes,
// and taking that back. EnableEvents runs at the end of the connect sequence, DisableEvents at
// the start of the disconnect sequence, both on the connection's I/O thread.
//
// EnableEvents may narrow the context's options to what the transport and the model can
// deliver; the connect sequence copies them into the connection's record for INFO. Neither
// fails the connect or the disconnect: a refused set-up is logged and sent to the I/O owner as
// EVT_EVENT_SETUP.

#include <cstdint>

struct DeviceContext;

// Reply waits of the set-up commands.
constexpr std::uint16_t kEventSetupEthReplyMs = 100;
constexpr std::uint16_t kEventSetupReplyMs = 500;
constexpr std::uint16_t kEventSetupSerialSyncMs = 200;
// Each read of the trailing replies after the set-up commands.
constexpr std::uint16_t kEventSetupDrainMs = 100;

void EnableEvents(DeviceContext& context);
void DisableEvents(DeviceContext& context);
