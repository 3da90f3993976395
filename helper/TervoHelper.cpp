// The rules are written down in TervoHelper.h; this file only carries them out.

#include "helper/TervoHelper.h"

#include <cctype>
#include <cstring>

namespace {

// Derives model ids, names and serial numbers by walking the header's constant tables, and builds
// MAC addresses from them. An identity reply takes two calls: TervoParseModelStrFromCtrlRV cuts
// out the name, then TervoGetModelIdFromStr matches it to a row. The functions keep no state
// between calls.
constexpr int kMinModelNameLength = 2;
constexpr int kMaxModelNameLength = kModelNameSize - 1;
constexpr int kMacModelByte = 3;
constexpr int kMacSerialHigh = 4;
constexpr int kMacSerialLow = 5;

bool IsLeadingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EndsWord(char c)
{
    // The NUL counts as a word end, which stops the parser's scan at the end of the reply.
    return c == '\0' || IsLeadingSpace(c) || c == ',';
}

bool IsModelNameChar(char c)
{
    // The cast matters because isalnum is undefined for negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// Length of the prefix when text starts with it (letter case ignored), else -1.
int MatchPrefix(const char* text, const char* prefix)
{
    int length = 0;
    for (; prefix[length] != '\0'; ++length) {
        const auto t = static_cast<unsigned char>(text[length]);
        const auto p = static_cast<unsigned char>(prefix[length]);
        // Testing for NUL first keeps a text shorter than the prefix from being read past its end.
        if (t == '\0' || std::toupper(t) != std::toupper(p)) return -1;
    }
    return length;
}

bool HasFamilyOui(const std::uint8_t* mac, int size)
{
    return mac != nullptr && size >= kMacSize &&
           std::memcmp(mac, BOOTP_OUI, sizeof(BOOTP_OUI)) == 0;
}

}  // namespace

int TervoParseModelStrFromCtrlRV(const char* reply, char* model, int size)
{
    if (model == nullptr || size < 1) return 0;
    // Clearing everything leaves an empty name on each later return 0 and supplies the NUL that
    // memcpy below does not write.
    std::memset(model, 0, static_cast<std::size_t>(size));
    if (reply == nullptr) return 0;

    const char* word = reply;
    while (IsLeadingSpace(*word))
        ++word;
    if (*word < 'A' || *word > 'Z') return 0;

    int length = 0;
    bool hasDigit = false;
    for (; !EndsWord(word[length]); ++length) {
        // A 32nd character rejects the whole word instead of shortening it.
        if (length >= kMaxModelNameLength || !IsModelNameChar(word[length])) return 0;
        hasDigit = hasDigit || std::isdigit(static_cast<unsigned char>(word[length]));
    }
    if (length < kMinModelNameLength || !hasDigit) return 0;

    // A small buffer cuts the name yet still reports success: size 4 turns "VXR7040" into "VXR".
    const int copied = length < size - 1 ? length : size - 1;
    std::memcpy(model, word, static_cast<std::size_t>(copied));
    return 1;
}

std::uint8_t TervoGetModelIdFromStr(const char* model)
{
    if (model == nullptr) return MODEL_UNKNOWN;
    std::uint8_t id = MODEL_UNKNOWN;
    int best = 0;
    for (const TervoModel& row : kTervoModels) {
        const int length = MatchPrefix(model, row.NamePrefix);
        // "VXR1840" matches "VXR184" with 6 and "VXR18" with 5, so 37 wins whatever the row order.
        if (length > best) {
            best = length;
            id = row.Id;
        }
    }
    return id;
}

std::uint8_t TervoGetModelIdFromPciInfo(std::uint16_t first, std::uint16_t second)
{
    // Rows without a PCI card store 0, so a second identifier of 0 would otherwise match the first
    // of them.
    if (first != PCI_VENDOR_TERVO || second == 0) return MODEL_UNKNOWN;
    for (const TervoModel& row : kTervoModels) {
        if (row.PciDevice == second) return row.Id;
    }
    return MODEL_UNKNOWN;
}

char* TervoGetModelIdStr(std::uint8_t id, char* buffer, int size)
{
    if (buffer == nullptr || size < 1) return nullptr;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    const TervoModel* row = TervoFindModel(id);
    std::strncpy(buffer, row != nullptr ? row->Name : MODEL_UNKNOWN_NAME,
                 static_cast<std::size_t>(size - 1));
    return buffer;
}

std::uint32_t TervoGetSerialFromMac(const std::uint8_t* mac, int size)
{
    if (!HasFamilyOui(mac, size)) return SERIAL_UNKNOWN;
    // Bytes 0x30 and 0x39 give 0x3039, which is 12345. The model byte is not checked here.
    return (static_cast<std::uint32_t>(mac[kMacSerialHigh]) << 8) | mac[kMacSerialLow];
}

std::uint8_t TervoGetModelIdFromMac(const std::uint8_t* mac, int size)
{
    if (!HasFamilyOui(mac, size)) return MODEL_UNKNOWN;
    return TervoFindModel(mac[kMacModelByte]) != nullptr ? mac[kMacModelByte] : MODEL_UNKNOWN;
}

const TervoModel* TervoFindModel(std::uint8_t id)
{
    for (const TervoModel& row : kTervoModels) {
        if (row.Id == id) return &row;
    }
    return nullptr;
}

const TervoModelVariant* TervoFindModelVariant(std::uint8_t id, int variant)
{
    for (const TervoModelVariant& row : kTervoModelVariants) {
        if (row.Id == id && row.Variant == variant) return &row;
    }
    return nullptr;
}

void TervoMakeMac(std::uint8_t id, std::uint32_t serial, std::uint8_t* mac)
{
    if (mac == nullptr) return;
    // The caller must provide six writable bytes; id is stored without a table lookup.
    std::memcpy(mac, BOOTP_OUI, sizeof(BOOTP_OUI));
    mac[kMacModelByte] = id;
    mac[kMacSerialHigh] = static_cast<std::uint8_t>((serial >> 8) & 0xFF);
    mac[kMacSerialLow] = static_cast<std::uint8_t>(serial & 0xFF);
}
