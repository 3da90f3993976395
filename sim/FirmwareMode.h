#pragma once
// The firmware-update mode of a simulated controller. The firmware-mode command, with the
// guard words of the helper library, switches the channel it came on into the mode:
//   serial and PCI form:  FIRMWARE_MODE_LETTER "7E7A,5EED" CR      (name "Y")
//   Ethernet form:        the two header bytes, "$7E7A,$5EED" CR   (name: the first header byte)
// The command itself is not answered. Every byte that follows is the image, recorded byte for
// byte and never answered. An image in our format (common/FirmwareImage.h, binary or text) is
// complete once its length has arrived (or its end record); after the flash time it is checked
// and answered: ':' when it is valid and built for this controller's model, '?' otherwise. Other
// bytes end after kFirmwareIdleEndMs of quiet and are answered ':'. Either way the image is added
// to the store's firmware images and the controller takes commands again. After a valid image
// the next reset reboots the controller into the image's revision. A command with the wrong
// guard is refused.

#include <cstdint>
#include <memory>
#include <string>

#include "sim/CommandTable.h"
#include "sim/TransferStore.h"

namespace ctlsim {

// The quiet time that ends an image. Longer than any pause of the service between two pieces
// (1000 ms after the first piece of a firmware transfer).
// (The service pauses 1000 ms after the first piece of a firmware transfer.)
constexpr std::uint32_t kFirmwareIdleEndMs = 2000;
// The time a complete image takes to flash before the controller answers: the service reads an
// answer that comes at once after the last block as an objection.
constexpr std::uint32_t kFirmwareFlashMs = 500;
// How long the controller is off the link when it reboots into a new image (unless the
// behaviour's reboot time says otherwise).
constexpr std::uint32_t kFirmwareRebootMs = 1500;

// The two forms of the command, as the service writes them.
std::string FirmwareModeCommandSerial();
std::string FirmwareModeCommandEthernet();

void RegisterFirmwareMode(CommandTable& table, std::shared_ptr<TransferStore> store);

}  // namespace ctlsim
