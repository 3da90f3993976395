#pragma once
// The handlers of the client commands, called by ExecuteCmd (ClientModes.h) in every session
// mode. Each answers through SendClientReply and returns the result of that write, 0 when it
// queued a request whose answer comes later from WaitForIoReply, or -14 for KILL.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/RequesterInfo.h"

class CClient;

TervoError ExecuteCONNECTCmd(CClient& session, const RequesterInfo& requester,
                             const tervo::DataHeader& header, const std::uint8_t* data, int size);
TervoError ExecuteDISCONNECTCmd(CClient& session, const RequesterInfo& requester,
                                const tervo::DataHeader& header);
TervoError ExecuteDATACmd(CClient& session, const RequesterInfo& requester,
                          const tervo::DataHeader& header, const std::uint8_t* data, int size);
TervoError ExecuteINFOCmd(CClient& session, const RequesterInfo& requester,
                          const tervo::DataHeader& header, const std::uint8_t* data, int size);
TervoError ExecuteCONFIGCmd(CClient& session, const RequesterInfo& requester,
                            const tervo::DataHeader& header, const std::uint8_t* data, int size);
TervoError ExecuteLISTCmd(CClient& session, const RequesterInfo& requester,
                          const tervo::DataHeader& header);
TervoError ExecuteKILLCmd(CClient& session, const RequesterInfo& requester,
                          const tervo::DataHeader& header);

// The parts of INFO and CONFIG that belong to the device side.
TervoError ExecuteINFODeviceCmd(CClient& session, const RequesterInfo& requester,
                                const tervo::DataHeader& header, const std::uint8_t* data,
                                int size);
TervoError ExecuteCONFIGBootpCmd(CClient& session, const RequesterInfo& requester,
                                 const tervo::DataHeader& header, const std::uint8_t* data,
                                 int size);
TervoError ExecuteCONFIGIpCmd(CClient& session, const RequesterInfo& requester,
                              const tervo::DataHeader& header, const std::uint8_t* data, int size);

// ---- answers shared by the handlers ----

// Answers a text with its NUL as the reply's data (so a binary session receives the text too).
TervoError AnswerText(CClient& session, TervoError result, const tervo::DataHeader& header,
                      const char* text, bool prompt);
// Answers a text that only text sessions see: a binary session receives the result alone.
TervoError AnswerTextOnly(CClient& session, TervoError result, const tervo::DataHeader& header,
                          const char* text, bool prompt);
// "Unsupported command CMD[%s] TYPE[%s]\r\n" with -10: a command or type no handler serves.
TervoError AnswerUnsupported(CClient& session, const tervo::DataHeader& header);
