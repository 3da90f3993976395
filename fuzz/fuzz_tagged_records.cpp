// The tagged records a client decodes from the service (and the suite will): device, client
// and interface records. Whatever decodes must encode again to the same fields.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ClientInfoRecord.h"
#include "common/DeviceInfoRecord.h"
#include "common/InterfaceInfoRecord.h"

// Offers the same bytes to the three decoders in turn and sends each record that decodes through
// encode and a second decode. It traps when a step of that round trip fails or a compared field
// differs: Connection and Serial for a device, Id for a client, Address for an interface. Input
// that a decoder refuses is no failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Longer input is cut to 4096 bytes, not skipped, which also keeps the cast to int in range.
    const int length = static_cast<int>(size > 4096 ? 4096 : size);
    std::uint8_t again[4096];

    tervo::DeviceInfoFields device;
    if (tervo::DecodeDeviceInfo(data, length, device)) {
        const int encoded = tervo::EncodeDeviceInfo(again, sizeof again, device);
        tervo::DeviceInfoFields back;
        // The order matters: back is compared only after its decode succeeded.
        if (encoded < 1 || !tervo::DecodeDeviceInfo(again, encoded, back) ||
            std::strcmp(back.Connection, device.Connection) != 0 || back.Serial != device.Serial)
            __builtin_trap();
    }
    tervo::ClientInfoFields client;
    if (tervo::DecodeClientInfo(data, length, client)) {
        const int encoded = tervo::EncodeClientInfo(again, sizeof again, client);
        tervo::ClientInfoFields back;
        if (encoded < 1 || !tervo::DecodeClientInfo(again, encoded, back) || back.Id != client.Id)
            __builtin_trap();
    }
    tervo::InterfaceInfoFields nic;
    if (tervo::DecodeInterfaceInfo(data, length, nic)) {
        const int encoded = tervo::EncodeInterfaceInfo(again, sizeof again, nic);
        tervo::InterfaceInfoFields back;
        if (encoded < 1 || !tervo::DecodeInterfaceInfo(again, encoded, back) ||
            back.Address != nic.Address)
            __builtin_trap();
    }
    return 0;
}
