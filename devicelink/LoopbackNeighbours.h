#pragma once
// The hardware addresses of controllers that run on a loopback address (or on one of the host's
// own addresses), where no link layer carries them. The service learns a controller's serial
// number from its hardware address, as an address-resolution probe gives it; a probe of such
// an address is answered by the host itself, without a hardware address, so the simulator
// publishes its own here and the service's address resolution reads it for those addresses.
//
// One file per controller address in one folder: named by the dotted IPv4 address, holding the
// address as text ("02:54:56:24:30:39" and a line feed). The folder is named by
// TERVO_NEIGHBOUR_DIR; without it nothing is published and nothing is found. Only a regular
// file of that exact form is read, without blocking and without following a link.

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// Environment variable naming the folder.
constexpr const char* kNeighbourDirVariable = "TERVO_NEIGHBOUR_DIR";

using NeighbourMac = std::array<std::uint8_t, 6>;

class LoopbackNeighbours
{
public:
    // The folder named by the environment (none when unset or empty).
    LoopbackNeighbours();
    // A given folder; an empty one stands for none.
    explicit LoopbackNeighbours(std::string folder);

    const std::string& Folder() const { return folder_; }

    // Publishes mac for address (dotted IPv4), creating the folder when needed: false without a
    // folder, for an address that is not dotted IPv4, or when the file cannot be written.
    bool Publish(const std::string& address, const NeighbourMac& mac) const;
    // Takes the address's entry back.
    void Withdraw(const std::string& address) const;
    // The published address of address; false when none is published or the entry is not in
    // the published form.
    bool Lookup(const std::string& address, NeighbourMac& mac) const;

    // "02:54:56:24:30:39" (upper-case hexadecimal).
    static std::string FormatMac(const NeighbourMac& mac);
    // Reads exactly that form (either letter case), with an optional line feed after it.
    static bool ParseMac(const std::string& text, NeighbourMac& mac);

private:
    // The entry's path; empty without a folder or for an address that is not dotted IPv4.
    std::string EntryPath(const std::string& address) const;

    std::string folder_;
};

}  // namespace platform
