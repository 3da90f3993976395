#pragma once
// The SERVER mode of a session: a person (or a program before it switches to binary) types
// command lines and reads text answers. This file holds the grammar of those lines and the
// help menu; the step itself, ProcClientModeServer, is declared in ClientModes.h.

#include <cstddef>
#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

class CClient;

// Longest command line: the input line holds this many characters and its NUL.
constexpr int kTextLineSize = 450;
constexpr int kMaxTextLineLength = kTextLineSize - 1;
// Size of the argument bytes a command line can give.
constexpr int kTextArgumentSize = 450;
// Longest read one SERVER or TEXT step takes from the socket.
constexpr int kTextReadSize = 449;
// How long a SERVER step waits for typed input before giving the loop a turn.
constexpr int kServerReadTimeoutMs = 1000;

constexpr std::uint8_t kKeyBackspace = 8;
constexpr std::uint8_t kKeyLineFeed = 10;
constexpr std::uint8_t kKeyReturn = 13;
constexpr std::uint8_t kKeyDelete = 127;

// What HELP writes in a text session (followed by the prompt).
extern const char kServerMenu[];

// Splits a command line into a request: the header (cleared first, IoMode 'O', or 'L' for
// RECONNECT) and the argument bytes (up to kTextArgumentSize). 0; -10 for an unknown command
// word; -100 for missing or wrong words after a known one.
TervoError ParseTextCmd(const char* line, tervo::DataHeader& header, std::uint8_t* arguments,
                        int& argumentSize);

// Carries out one complete command line of a text session: parse, answer a parse failure,
// post RECONNECT to the device, or run the command. The line's result (negative ends the
// session).
TervoError ExecuteTextLine(CClient& session, const char* line);
