#pragma once
// The threads of the client side: the TCP listener, which turns each accepted connection into
// a session; the event listener, which takes the registration datagrams; and one thread per
// session, which runs the session's mode steps until the session ends. Each thread procedure
// has a file of its own (TcpListenerThread, EventListenerThread, SessionThread).

#include <cstdint>
#include <memory>

#include "common/TervoTypes.h"
#include "core/CThreadCore.h"

class CClient;

// After a failed pass (or an invalid registration datagram) a listener takes nothing new for
// this long, unless it is stopped meanwhile.
constexpr std::uint32_t kListenerFailurePauseMs = 60000;
// How long the event listener waits for a datagram before it looks at its stop event again.
constexpr int kEventWaitMs = 250;

// Thread procedures; the listeners' argument is the CClientSrv, the session thread's the CClient.
TervoError ProcTcpListener(std::unique_ptr<ThreadStartBlock> block);
TervoError ProcEventListener(std::unique_ptr<ThreadStartBlock> block);
TervoError ProcTcpClient(std::unique_ptr<ThreadStartBlock> block);

// The session's reaction to its disconnect-from-controller event (its device connection ended
// or went into firmware mode): a device answer already posted for the awaited request is
// passed on first; then a BINARY session is to end (false), a SERVER or TEXT session
// disconnects as if "disconnect" had been typed and goes on (true).
bool HandleControllerDisconnect(CClient& session);
