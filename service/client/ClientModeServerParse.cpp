// The grammar of the SERVER mode's command lines.

#include <strings.h>

#include <cstring>

#include "client/ClientModeServer.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"

using namespace tervo;

namespace {

// Enough for every line the grammar reads; words beyond these are ignored.
constexpr int kMaxWords = 4;

struct Word {
    const char* Start = nullptr;
    int Length = 0;
};

// The words of a line and where the first one ends. Only spaces separate words: a tab is part
// of a word, as it has always been.
struct Words {
    Word List[kMaxWords];
    int Count = 0;
    const char* FirstEnd = nullptr;
};

Words SplitWords(const char* line)
{
    Words words;
    const char* at = line;
    while (*at != '\0' && words.Count < kMaxWords) {
        while (*at == ' ')
            ++at;
        if (*at == '\0') break;
        Word& word = words.List[words.Count++];
        word.Start = at;
        while (*at != '\0' && *at != ' ')
            ++at;
        word.Length = static_cast<int>(at - word.Start);
        if (words.Count == 1) words.FirstEnd = at;
    }
    return words;
}

bool Is(const Words& words, int index, const char* keyword)
{
    if (index >= words.Count) return false;
    const Word& word = words.List[index];
    return static_cast<std::size_t>(word.Length) == std::strlen(keyword) &&
           strncasecmp(word.Start, keyword, static_cast<std::size_t>(word.Length)) == 0;
}

void SetRequest(DataHeader& header, CmdCode cmd, TypeCode type)
{
    header.Cmd = cmd;
    header.Type = type;
}

// Appends a word (and, when asked, its NUL) to the argument bytes.
void AppendWord(const Word& word, bool terminate, std::uint8_t* arguments, int& size)
{
    const int room = kTextArgumentSize - size - (terminate ? 1 : 0);
    const int length = word.Length < room ? word.Length : room;
    if (length > 0) {
        std::memcpy(arguments + size, word.Start, static_cast<std::size_t>(length));
        size += length;
    }
    if (terminate) arguments[size++] = '\0';
}

// CONNECT takes the rest of the line as typed: everything after the one space that follows
// the command word, so a doubled space reaches the handler as a leading space.
void ParseConnect(const Words& words, std::uint8_t* arguments, int& size)
{
    const char* rest = words.FirstEnd;
    if (*rest == ' ') ++rest;
    Word tail{rest, static_cast<int>(std::strlen(rest))};
    AppendWord(tail, false, arguments, size);
}

TervoError ParseList(const Words& words, DataHeader& header)
{
    if (words.Count < 2 || Is(words, 1, "DEVICE"))
        SetRequest(header, CMD_LIST, TYPE_DEVICE);
    else if (Is(words, 1, "CLIENT"))
        SetRequest(header, CMD_LIST, TYPE_CLIENT);
    else if (Is(words, 1, "NIC"))
        SetRequest(header, CMD_LIST, TYPE_NIC);
    else
        return ERR_INVALID_ARGUMENT;
    return RESULT_OK;
}

void ParseBootp(const Words& words, DataHeader& header, std::uint8_t* arguments, int& size)
{
    SetRequest(header, CMD_CONFIG, TYPE_BOOTP);
    arguments[size++] = (Is(words, 1, "ON") || Is(words, 1, "TRUE")) ? 1 : 0;
}

TervoError ParseConfig(const Words& words, DataHeader& header, std::uint8_t* arguments, int& size)
{
    if (!Is(words, 1, "IP")) return ERR_NOT_SUPPORTED;
    if (words.Count < 4) return ERR_INVALID_ARGUMENT;
    SetRequest(header, CMD_CONFIG, TYPE_IP);
    AppendWord(words.List[2], true, arguments, size);
    AppendWord(words.List[3], true, arguments, size);
    return RESULT_OK;
}

TervoError ParseDevice(const Words& words, DataHeader& header, std::uint8_t* arguments, int& size)
{
    if (!Is(words, 1, "INFO")) return ERR_NOT_SUPPORTED;
    SetRequest(header, CMD_INFO, TYPE_DEVICE);
    if (words.Count > 2) AppendWord(words.List[2], false, arguments, size);
    return RESULT_OK;
}

// The commands of one word and no arguments.
struct PlainCommand {
    const char* Word;
    CmdCode Cmd;
    TypeCode Type;
};

constexpr PlainCommand kPlainCommands[] = {
    {"ID", CMD_INFO, TYPE_ID},          {"DISCONNECT", CMD_DISCONNECT, TYPE_CLIENT},
    {"RECONNECT", CMD_DATA, TYPE_NONE}, {"KILL", CMD_KILL, TYPE_CLIENT},
    {"TEXT", CMD_CONFIG, TYPE_TEXT},    {"BINARY", CMD_CONFIG, TYPE_BINARY},
    {"HELP", CMD_HELP, TYPE_NONE},
};

TervoError ParseWords(const Words& words, DataHeader& header, std::uint8_t* arguments, int& size)
{
    if (words.Count == 0) return RESULT_OK;  // an empty line: NONE, answered by the prompt alone
    for (const PlainCommand& command : kPlainCommands) {
        if (Is(words, 0, command.Word)) {
            SetRequest(header, command.Cmd, command.Type);
            return RESULT_OK;
        }
    }
    if (Is(words, 0, "CONNECT")) {
        SetRequest(header, CMD_CONNECT, TYPE_DEVICE);
        ParseConnect(words, arguments, size);
        return RESULT_OK;
    }
    if (Is(words, 0, "LIST")) return ParseList(words, header);
    if (Is(words, 0, "BOOTP")) {
        ParseBootp(words, header, arguments, size);
        return RESULT_OK;
    }
    if (Is(words, 0, "CONFIG")) return ParseConfig(words, header, arguments, size);
    if (Is(words, 0, "DEVICE")) return ParseDevice(words, header, arguments, size);
    return ERR_NOT_SUPPORTED;
}

}  // namespace

TervoError ParseTextCmd(const char* line, DataHeader& header, std::uint8_t* arguments,
                        int& argumentSize)
{
    header = DataHeader{};
    argumentSize = 0;
    if (line == nullptr || arguments == nullptr) return ERR_INVALID_ARGUMENT;
    const TervoError result = ParseWords(SplitWords(line), header, arguments, argumentSize);
    if (result != RESULT_OK) {
        header = DataHeader{};
        argumentSize = 0;
        return result;
    }
    // RECONNECT asks the device side for a reset-style reconnect; everything else a text
    // session builds is marked as coming from the text commands.
    header.IoMode = header.Cmd == CMD_DATA ? IO_RESET : IO_SERVER_REQUEST;
    return RESULT_OK;
}
