#pragma once
// The steps of the three session modes, run one at a time by the session thread. Each returns
// 0 to go on and a non-zero code to end the session. Also the command dispatcher, the wait for
// a device reply and the answer writer, which the text and binary modes share.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

class CClient;

// One step of the SERVER (text command) mode.
TervoError ProcClientModeServer(CClient& session);
// One step of the pass-through (TEXT) mode.
TervoError ProcClientModeText(CClient& session);
// One step of the BINARY mode.
TervoError ProcClientModeBinary(CClient& session);

// Hands a request to its command handler. The handler's result: the result of writing its
// answer, 0 when it queued a request on a device connection, -14 for KILL.
TervoError ExecuteCmd(CClient& session, const tervo::PacketPreamble& preamble,
                      const tervo::DataHeader& header, const std::uint8_t* data, int size);

// Takes the device reply that the session awaits and answers it. The result of the answer's
// write, or -201 when no reply has come yet (the session keeps waiting).
TervoError WaitForIoReply(CClient& session);
// Answers the replies of the awaited request that are already queued, without waiting for
// more. The result of the last answer's write, 0 when there was none.
TervoError AnswerPostedReplies(CClient& session);

// In the delay modes one request is answered by a run of replies, all but the last marked
// "more data": true for those.
bool MoreRepliesFollow(const tervo::DataHeader& reply, TervoError result);

// Writes an answer in the form of the session's mode: a binary reply (split when long) or the
// text up to its first NUL, with the prompt "] " when asked for in SERVER mode. The writer's
// result; -599 for a session in no known mode.
TervoError SendClientReply(CClient& session, TervoError result, const tervo::DataHeader* header,
                           const void* data, int size, bool prompt);
