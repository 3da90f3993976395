#pragma once
// Device replies that no command of a session waits for: output of the device, late answers,
// failures. They are passed on as they come rather than left queued, where the next command
// would take them for its own answer.

class CClient;
struct RequestItem;

// Passes one reply on: device output as unexpected output, other replies and failures as a
// server message (binary) or text.
void ForwardPendingReply(CClient& session, const RequestItem& reply);

// Forwards and frees every reply waiting in the session's reply queue. Run by the TEXT and
// BINARY steps, and by the SERVER step while no command waits.
void ProcPendingReplies(CClient& session);
