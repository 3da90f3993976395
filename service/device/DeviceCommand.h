#pragma once
// Talking to a controller from its connection's I/O thread: writing bytes through the
// transport of the device's family, reading a response under the time-out rules of a request's
// Wait, gathering the whole reply to a command line that holds several commands, and carrying
// out one DATA request in the current I/O mode.
//
// Wait (the request header's field, taken as a signed 16-bit number):
//   0            only what has already arrived;
//   1 .. 32767   a budget in ms from the start of each ReadController call, each single read
//                waiting for what is left of it but at least kMinReadSliceMs;
//   0x8000 ..    no limit, in single reads of kUnlimitedReadSliceMs; between them the I/O
//                thread's stop event is checked, so a silent controller cannot hold up a stop.
//
// A controller ends each command's reply with ':' (accepted), '?' (refused) or '>'; a command
// line holds as many commands as carriage returns and ';'.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

struct DeviceContext;
struct DeviceRecord;
struct RequesterInfo;
class CThreadCore;
class CTransport;
// One reply is gathered into this many bytes, the data of one reply packet; the rest is cut.
constexpr int kReplyBufferSize = 5120;
// Single reads of a read without time limit.
constexpr std::uint16_t kUnlimitedReadSliceMs = 1000;
// The shortest single read of a read with a budget.
constexpr std::uint16_t kMinReadSliceMs = 10;
// Before reading on at a reply that has not ended yet, wait at most this long for more of it.
constexpr std::uint16_t kOpenReplyPauseMs = 10;
// Wait values from here up read without limit.
constexpr std::uint16_t kWaitUnlimitedFrom = 0x8000;

// The transport that reads and writes for the context now: the update link while a UDP
// controller is in update or firmware mode (or the link is still in use), else the context's
// own transport; none for a device of no known family.
CTransport* ChooseTransport(DeviceContext& context);

// Dumps the bytes to the service log under the device's label, then writes them: the
// transport write's result (bytes written or a TervoError).
int WriteDeviceCmd(const DeviceRecord& device, CTransport& transport, const void* bytes,
                   std::uint32_t count);

// Writes CommandSize bytes at CommandData. LastResult: the bytes written, -301 when fewer were
// written than asked (a failed Ethernet piece stops the rest); with nothing to write it keeps a
// value of 0 or below and becomes 0 from a positive one.
void WriteController(DeviceContext& context);

// Reads one response into buffer after the count bytes already there (capacity is the whole
// buffer) and adds the bytes read to count. 0 or more: bytes came, or nothing came by the end
// of the Wait; -201 nothing within the Wait; -208 the response has not ended (its bytes are
// kept); -205 the I/O thread was told to stop during a read without limit; -100 no room; -10
// no transport; another transport failure as it came.
TervoError ReadController(DeviceContext& context, void* buffer, int capacity, std::int16_t& count,
                          std::uint16_t wait);

// Writes a command and reads its whole reply (re-reading while it has not ended). The write's
// failure, or the read's result; *replyLength holds the bytes.
TervoError CommandController(DeviceContext& context, const void* command, std::uint32_t length,
                             void* reply, int capacity, std::int16_t* replyLength,
                             std::uint16_t wait);

// Commands in a command line: its carriage returns and ';'.
int CountCommands(const void* bytes, std::uint32_t size);
// Reply terminators (':', '?', '>') in the first size bytes.
int CountTerminators(const void* bytes, std::uint32_t size);

// Reads on into buffer (after *length bytes) until as many terminators as commands have come,
// the read fails, or the Wait runs out; first is the result of the read before. The result of
// the last read; *length holds every byte gathered.
TervoError GatherReply(DeviceContext& context, int commands, TervoError first, char* buffer,
                       int capacity, std::int16_t& length, std::uint16_t wait);

// Runs CommandData as a command line and posts the gathered reply to IoOwner with header. The
// result (negative) or 0.
TervoError ProcCmdReply(DeviceContext& context, tervo::DataHeader& header);

// Carries out one DATA request in the current I/O mode and answers it. returnMode is the I/O
// thread's mode to go back to; thread only names the thread in the log.
void ProcIos(DeviceContext& context, const RequesterInfo& requester, std::uint32_t* returnMode,
             tervo::DataHeader* header, const std::uint8_t* data, std::uint32_t size,
             CThreadCore* thread);
