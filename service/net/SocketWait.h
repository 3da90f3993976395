#pragma once
// One wait for any of several sockets to become readable. Besides arriving data, an
// error or a closed peer also counts as readable: the next socket call reports it.

#include "common/TervoTypes.h"

class CNetBase;

// Sockets beyond this many are not waited on.
constexpr int kMaxWaitSockets = 64;

// 0 when one of the objects' sockets is readable within timeoutMs (negative counts as 0);
// -201 after the time-out; -202 when no object has a socket; -100 without an array.
// Null entries and objects without a socket are skipped; a socket listed twice is
// waited on once. A failing wait gives 0, so that the caller's next call reports it.
TervoError WaitForReadable(CNetBase* const* objects, int count, int timeoutMs);

namespace sockets {

// The same wait on plain descriptors (negative ones are skipped), for the transports. With
// readable given (count entries), it tells which descriptors the wait found readable, so
// that the caller need not ask each again; all false after a time-out.
TervoError WaitForReadableDescriptors(const int* descriptors, int count, int timeoutMs,
                                      bool* readable = nullptr);

}  // namespace sockets
