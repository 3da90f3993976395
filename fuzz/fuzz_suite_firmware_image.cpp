// The firmware image in both its forms (binary and the text records), as the firmware download
// checks a user's file before it sends anything, and as the image tool writes one.
//
// Input: a mode byte, then either a file to check (even mode) or a model byte and a payload to
// build an image of (odd mode). A built image must pass the check in both forms, and its text
// form must decode to the very bytes of its binary form. An image beyond 64 KiB, whose text form
// needs records of the upper address bits, takes long to check: one is checked before the first
// input rather than built from inputs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SuiteFuzzing.h"
#include "common/FirmwareImage.h"

namespace {

// A payload beyond 64 KiB, for the image checked before the first input.
constexpr std::size_t kLargePayload = 65600;
constexpr std::uint8_t kLargeImageModel = 0x24;

void CheckFile(const QByteArray& file)
{
    tervo::FirmwareHeader header;
    std::string reason;
    if (!tervo::CheckFirmwareFile(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                  static_cast<std::size_t>(file.size()), header, reason) &&
        reason.empty())
        std::abort();  // a refusal always says why
}

void CheckBuiltImage(std::uint8_t model, const std::string& revision,
                     const std::vector<std::uint8_t>& payload)
{
    const std::vector<std::uint8_t> image = tervo::BuildFirmwareImage(model, revision, payload);
    tervo::FirmwareHeader header;
    std::string reason;
    if (!tervo::CheckFirmwareFile(image.data(), image.size(), header, reason) ||
        header.ModelId != model || header.PayloadLength != payload.size())
        std::abort();
    const std::string text = tervo::FirmwareImageToHex(image);
    const auto* textBytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<std::uint8_t> decoded;
    if (!tervo::DecodeFirmwareHex(textBytes, text.size(), decoded, reason) || decoded != image)
        std::abort();
    if (!tervo::CheckFirmwareFile(textBytes, text.size(), header, reason)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::uint8_t> payload(kLargePayload);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    CheckBuiltImage(kLargeImageModel, "2.2.0", payload);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const std::uint8_t mode = input.TakeByte();
    if (mode % 2 == 0) {
        CheckFile(input.Rest());
        return 0;
    }
    const std::uint8_t model = input.TakeByte();
    const QByteArray rest = input.Rest();
    const int revisionLength = rest.isEmpty() ? 0 : static_cast<std::uint8_t>(rest.at(0)) % 17;
    const std::string revision = rest.mid(1, revisionLength).toStdString();
    const std::vector<std::uint8_t> payload(
        rest.constBegin() + qMin(rest.size(), 1 + revisionLength), rest.constEnd());
    CheckBuiltImage(model, revision, payload);
    return 0;
}
