#pragma once
// How the service treats one connection, set by the option words of a connection string
// ("-s", "-droff", "-eioff", "-cfoff", "-commlog \"folder\"").

#include <cstddef>
#include <cstdint>

constexpr std::size_t kCommLogPathSize = 256;
// Size of the buffers FormatConnectionOptions and DescribeConnectionOptions write.
constexpr std::size_t kOptionsTextSize = 1024;

struct ConnectionOptions {
    std::uint8_t Silent = 0;      // "-s": no event set-up, no unsolicited output to the client
    std::uint8_t DataRecord = 1;  // "-droff" clears: no data records
    std::uint8_t Interrupt = 1;   // "-eioff" clears: no interrupts
    std::uint8_t Message = 1;     // "-cfoff" clears: no unsolicited messages
    std::uint8_t CommLog = 0;     // "-commlog": keep a communication log
    char CommLogPath[kCommLogPathSize] = {};  // folder of the communication log, may be empty
};

// Sets the defaults: not silent, data records, interrupts and messages on, no log.
void SetDefaultConnectionOptions(ConnectionOptions& options);

// True when the connection wants unsolicited output of some kind: not silent, and data
// records, interrupts or messages on.
bool WantsEvents(const ConnectionOptions& options);

// Parses option words (at most the first 1023 characters of text) into options, which
// start from the defaults. 1 when every word was understood, 0 when any was not; unknown
// words are skipped and the rest still read. A null text gives the defaults and 1.
int ParseConnectionOptions(ConnectionOptions& options, const char* text);

// Writes the option words back into out (kOptionsTextSize bytes, cleared first): "-s"
// alone when silent, else the words of every option off its default, separated by blanks.
// Default options give an empty text. Returns out.
char* FormatConnectionOptions(const ConnectionOptions& options, char* out);

// Writes a description for people into out (kOptionsTextSize bytes, cleared first), such
// as "Option: Data Record Off, Message Off"; empty for default options. Returns out.
char* DescribeConnectionOptions(const ConnectionOptions& options, char* out);
