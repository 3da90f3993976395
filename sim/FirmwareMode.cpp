/*
 * Recognises the command that starts a firmware transfer and collects the bytes that follow it as
 * an image. Both registered forms go through EnterFirmwareMode, which compares the arguments with
 * the guard text and then gives the call a FirmwareCapture. The capture changes its own idle time
 * once the image is complete; when that time ends, it puts the image into the shared TransferStore
 * and picks the answer. The functions that build the commands use the same text helpers as the
 * registration, so the two cannot drift apart.
 */
#include "sim/FirmwareMode.h"

#include <cstdio>

#include "common/FirmwareImage.h"
#include "helper/TervoHelper.h"
#include "sim/ByteCapture.h"
#include "sim/ErrorTable.h"

namespace ctlsim {

namespace {

// Sent as 0x0F 0x13 CR.
constexpr const char* kPrepareForFirmware = "\x0F\x13";
constexpr char kAccepted = ':';
constexpr char kRefused = '?';

std::string GuardText(const char* prefix)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%04X,%s%04X", prefix, FIRMWARE_GUARD_WORD_1, prefix,
                  FIRMWARE_GUARD_WORD_2);
    return text;
}

std::string EthernetHeader()
{
    // The size is passed explicitly, so the bytes are not read as a zero-terminated string.
    return std::string(reinterpret_cast<const char*>(FIRMWARE_ETH_HEADER),
                       sizeof FIRMWARE_ETH_HEADER);
}

class FirmwareCapture : public ByteCapture
{
public:
    FirmwareCapture(std::shared_ptr<TransferStore> store, std::uint8_t modelId)
        : store_(std::move(store)), modelId_(modelId)
    {}

    CaptureStep Take(unsigned char byte) override
    {
        image_ += static_cast<char>(byte);
        // Once set, the flag stays set: bytes after the end of an image are still recorded but do
        // not make it incomplete again.
        if (!complete_) complete_ = IsComplete();
        return CaptureStep();
    }
    std::uint32_t IdleEndMs() const override
    {
        return complete_ ? kFirmwareFlashMs : kFirmwareIdleEndMs;
    }
    std::string EndOnIdle() override
    {
        store_->AddFirmwareImage(image_);
        // Bytes in neither format are accepted unchecked and leave the pending revision alone.
        if (!IsOurFormat()) return std::string(1, kAccepted);
        tervo::FirmwareHeader header;
        std::string reason;
        const bool valid = tervo::CheckFirmwareFile(
            reinterpret_cast<const std::uint8_t*>(image_.data()), image_.size(), header, reason);
        if (!valid || header.ModelId != modelId_) return std::string(1, kRefused);
        store_->SetPendingRevision(header.Revision);
        return std::string(1, kAccepted);
    }

private:
    bool IsBinaryImage() const
    {
        // While fewer bytes than the magic have arrived, the comparison is unequal, so a short
        // image is never taken for a binary one.
        return image_.compare(0, tervo::kFirmwareMagicSize, tervo::kFirmwareMagic) == 0;
    }
    bool IsTextImage() const { return !image_.empty() && image_[0] == ':'; }
    bool IsOurFormat() const { return IsBinaryImage() || IsTextImage(); }

    // An image in our format is complete once its payload (or its end record) has arrived.
    bool IsComplete() const
    {
        if (IsTextImage()) {
            // The line end belongs to the record: a text image without the final CR LF stays
            // incomplete and waits for the longer idle time.
            static const std::string endRecord = ":00000001FF\r\n";
            return image_.size() >= endRecord.size() &&
                   image_.compare(image_.size() - endRecord.size(), endRecord.size(), endRecord) ==
                       0;
        }
        if (!IsBinaryImage() || image_.size() < tervo::kFirmwareHeaderSize) return false;
        std::uint32_t length = 0;
        // The length is little-endian, so the highest byte is taken first: 00 10 00 00 gives
        // 0x1000, 4096 payload bytes after the header.
        for (int i = 3; i >= 0; --i)
            length = (length << 8) |
                     static_cast<unsigned char>(image_[tervo::kFirmwareLengthOffset + i]);
        return image_.size() >= tervo::kFirmwareHeaderSize + length;
    }

    std::shared_ptr<TransferStore> store_;
    const std::uint8_t modelId_;
    std::string image_;
    bool complete_ = false;
};

void EnterFirmwareMode(CommandCall& call, const std::string& expectedArgs,
                       const std::shared_ptr<TransferStore>& store)
{
    // The match is exact, spaces included. A refused call gets no capture, so the channel stays in
    // command mode.
    if (call.Args != expectedArgs) return call.Refuse(ERROR_BAD_ARGUMENT);
    call.Silent = true;
    call.Capture = std::make_shared<FirmwareCapture>(store, call.Context.Identity().ModelId);
}

}  // namespace

std::string FirmwareModeCommandSerial()
{
    return std::string(1, FIRMWARE_MODE_LETTER) + GuardText("") + "\r";
}

std::string FirmwareModeCommandEthernet()
{
    return EthernetHeader() + GuardText(std::string(1, CONTROLLER_HEX_PREFIX).c_str()) + "\r";
}

void RegisterFirmwareMode(CommandTable& table, std::shared_ptr<TransferStore> store)
{
    // The service's preparation of a serial or PCI controller before the firmware-mode command.
    table.Register(kPrepareForFirmware, [](CommandCall&) {});
    const std::string serialArgs = GuardText("");
    table.Register(std::string(1, FIRMWARE_MODE_LETTER), [store, serialArgs](CommandCall& call) {
        EnterFirmwareMode(call, serialArgs, store);
    });
    const std::string header = EthernetHeader();
    // The command name is one byte, so the second header byte arrives as the start of the
    // arguments.
    const std::string ethernetArgs =
        header.substr(1) + GuardText(std::string(1, CONTROLLER_HEX_PREFIX).c_str());
    table.Register(header.substr(0, 1), [store, ethernetArgs](CommandCall& call) {
        EnterFirmwareMode(call, ethernetArgs, store);
    });
}

}  // namespace ctlsim
