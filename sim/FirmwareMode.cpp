#include "sim/FirmwareMode.h"

#include <cstdio>

#include "helper/TervoHelper.h"
#include "sim/ByteCapture.h"
#include "sim/ErrorTable.h"

namespace ctlsim {

namespace {

constexpr char kAccepted = ':';

std::string GuardText(const char* prefix)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%04X,%s%04X", prefix, FIRMWARE_GUARD_WORD_1, prefix,
                  FIRMWARE_GUARD_WORD_2);
    return text;
}

std::string EthernetHeader()
{
    return std::string(reinterpret_cast<const char*>(FIRMWARE_ETH_HEADER),
                       sizeof FIRMWARE_ETH_HEADER);
}

class FirmwareImage : public ByteCapture {
public:
    explicit FirmwareImage(std::shared_ptr<TransferStore> store) : store_(std::move(store)) {}

    CaptureStep Take(unsigned char byte) override
    {
        image_ += static_cast<char>(byte);
        return CaptureStep();
    }
    std::uint32_t IdleEndMs() const override { return kFirmwareIdleEndMs; }
    std::string EndOnIdle() override
    {
        store_->AddFirmwareImage(image_);
        return std::string(1, kAccepted);
    }

private:
    std::shared_ptr<TransferStore> store_;
    std::string image_;
};

void EnterFirmwareMode(CommandCall& call, const std::string& expectedArgs,
                       const std::shared_ptr<TransferStore>& store)
{
    if (call.Args != expectedArgs)
        return call.Refuse(ERROR_BAD_ARGUMENT);
    call.Silent = true;
    call.Capture = std::make_shared<FirmwareImage>(store);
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
    const std::string serialArgs = GuardText("");
    table.Register(std::string(1, FIRMWARE_MODE_LETTER), [store, serialArgs](CommandCall& call) {
        EnterFirmwareMode(call, serialArgs, store);
    });
    const std::string header = EthernetHeader();
    const std::string ethernetArgs =
        header.substr(1) + GuardText(std::string(1, CONTROLLER_HEX_PREFIX).c_str());
    table.Register(header.substr(0, 1), [store, ethernetArgs](CommandCall& call) {
        EnterFirmwareMode(call, ethernetArgs, store);
    });
}

}  // namespace ctlsim
