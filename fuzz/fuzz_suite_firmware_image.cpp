// The firmware image in both its forms (binary and the text records), as the firmware download
// checks a user's file before it sends anything, and as the image tool writes one.
//
// Input: a mode byte, then either a file to check (even mode) or a payload to build an image of
// (odd mode). A built image must pass the check in both forms, and its text form must decode to
// the very bytes of its binary form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SuiteFuzzing.h"
#include "common/FirmwareImage.h"

namespace {

// Bits 1 to 4 of the mode all set: the payload repeated beyond 64 KiB, so that the text form
// needs its records of the upper address bits. Rare, as such an image takes long to check.
constexpr std::uint8_t kLargeImage = 0x1E;
constexpr std::size_t kLargePayload = 65600;

void CheckFile(const QByteArray& file)
{
    tervo::FirmwareHeader header;
    std::string reason;
    if (!tervo::CheckFirmwareFile(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                  static_cast<std::size_t>(file.size()), header, reason) &&
        reason.empty())
        std::abort();  // a refusal always says why
}

void CheckBuiltImage(std::uint8_t mode, std::uint8_t model, const QByteArray& rest)
{
    const int revisionLength = rest.isEmpty() ? 0 : static_cast<std::uint8_t>(rest.at(0)) % 17;
    const std::string revision = rest.mid(1, revisionLength).toStdString();
    std::vector<std::uint8_t> payload(rest.constBegin() + qMin(rest.size(), 1 + revisionLength), rest.constEnd());
    if ((mode & kLargeImage) == kLargeImage && !payload.empty()) {
        const std::vector<std::uint8_t> piece = payload;
        while (payload.size() < kLargePayload)
            payload.insert(payload.end(), piece.begin(), piece.end());
    }

    const std::vector<std::uint8_t> image = tervo::BuildFirmwareImage(model, revision, payload);
    tervo::FirmwareHeader header;
    std::string reason;
    if (!tervo::CheckFirmwareFile(image.data(), image.size(), header, reason) || header.ModelId != model ||
        header.PayloadLength != payload.size())
        std::abort();
    const std::string text = tervo::FirmwareImageToHex(image);
    const auto* textBytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<std::uint8_t> decoded;
    if (!tervo::DecodeFirmwareHex(textBytes, text.size(), decoded, reason) || decoded != image)
        std::abort();
    if (!tervo::CheckFirmwareFile(textBytes, text.size(), header, reason))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const std::uint8_t mode = input.TakeByte();
    if (mode % 2 == 0) {
        CheckFile(input.Rest());
        return 0;
    }
    const std::uint8_t model = input.TakeByte();
    CheckBuiltImage(mode, model, input.Rest());
    return 0;
}
