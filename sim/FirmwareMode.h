#pragma once
// The firmware-update mode of a simulated controller. The firmware-mode command, with the
// guard words of the helper library, switches the channel it came on into the mode:
//   serial and PCI form:  FIRMWARE_MODE_LETTER "7E7A,5EED" CR      (name "Y")
//   Ethernet form:        the two header bytes, "$7E7A,$5EED" CR   (name: the first header byte)
// The command itself is not answered. Every byte that follows is the image, recorded byte for
// byte and never answered, until nothing has come for kFirmwareIdleEndMs after the last byte:
// the image is then complete, is added to the store's firmware images and the controller
// answers ':' and takes commands again. A command with the wrong guard is refused.

#include <cstdint>
#include <memory>
#include <string>

#include "sim/CommandTable.h"
#include "sim/TransferStore.h"

namespace ctlsim {

// The quiet time that ends an image. Longer than any pause of the service between two pieces
// (1000 ms after the first piece of a firmware transfer).
constexpr std::uint32_t kFirmwareIdleEndMs = 1500;

// The two forms of the command, as the service writes them.
std::string FirmwareModeCommandSerial();
std::string FirmwareModeCommandEthernet();

void RegisterFirmwareMode(CommandTable& table, std::shared_ptr<TransferStore> store);

}  // namespace ctlsim
