// tervo-fwimage: writes a valid firmware image in our format, for the tests and for trying a
// firmware download against the simulator (a test tool, not a feature of the suite).
//
//   tervo-fwimage [--model ID] [--revision TEXT] [--size BYTES] [--hex] FILE

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/FirmwareImage.h"

namespace {

// The simulator's default controller model.
constexpr unsigned kDefaultModel = 0x24;
constexpr const char* kDefaultRevision = "2.2.0";
constexpr unsigned long kDefaultPayload = 64 * 1024;
// Bounds the payload that main allocates to 16777216 bytes.
constexpr unsigned long kMaxPayload = 16 * 1024 * 1024;

// Returns the exit status for bad arguments, so main can end with its result; a failed write gives
// 1 instead.
int Usage()
{
    std::fprintf(
        stderr,
        "usage: tervo-fwimage [--model ID] [--revision TEXT] [--size BYTES] [--hex] FILE\n"
        "  --model ID       model id the image is built for (default 0x%02X, the simulator's)\n"
        "  --revision TEXT  revision the controller reports after the update (at most 16 characters,\n"
        "                   default %s)\n"
        "  --size BYTES     payload size (default %lu)\n"
        "  --hex            write the text form (records, CR LF) instead of the binary one\n",
        kDefaultModel, kDefaultRevision, kDefaultPayload);
    return 2;
}

// Base 0 takes the notation from the prefix: 0x24, 36 and 044 are the same number. Empty text
// leaves end at text, "64k" leaves it at the k, and an overflow yields ULONG_MAX, above either
// limit, so all three fail. value is overwritten even then.
bool ParseNumber(const char* text, unsigned long limit, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 0);
    return end != text && *end == '\0' && value <= limit;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long model = kDefaultModel;
    unsigned long size = kDefaultPayload;
    std::string revision = kDefaultRevision;
    bool hex = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--model" && hasValue) {
            if (!ParseNumber(argv[++i], 0xFF, model)) return Usage();
        } else if (option == "--revision" && hasValue) {
            revision = argv[++i];
            if (revision.empty() || revision.size() > tervo::kFirmwareRevisionSize) return Usage();
        } else if (option == "--size" && hasValue) {
            if (!ParseNumber(argv[++i], kMaxPayload, size)) return Usage();
        } else if (option == "--hex") {
            hex = true;
        } else if (path.empty() && !option.empty() && option[0] != '-') {
            path = option;
        } else {
            // Reached by an unknown option, by an option whose value is missing and by a second
            // file name.
            return Usage();
        }
    }
    if (path.empty()) return Usage();

    std::vector<std::uint8_t> payload(size);
    // The fixed seed makes the payload repeatable: the same size gives the same bytes. It must not
    // be 0, since shifts and exclusive-or would keep it 0 and fill the payload with zeros.
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t& byte : payload) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    const std::vector<std::uint8_t> image =
        tervo::BuildFirmwareImage(static_cast<std::uint8_t>(model), revision, payload);
    // Binary mode keeps the CR LF of the text form from being translated on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (hex) {
        const std::string text = tervo::FirmwareImageToHex(image);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } else {
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    // Closing writes out what is still buffered, so the single test below covers a failed open,
    // write or flush.
    out.close();
    if (!out) {
        std::fprintf(stderr, "tervo-fwimage: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
