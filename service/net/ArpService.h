#pragma once
// ARP as the rest of the service uses it: probing an address before a connect or an address
// assignment, dropping the host's cached entry of an address so that the next probe really
// asks the network, and listing the host's own IPv4 addresses. Everything goes through the
// installed resolver, the Linux one unless a test installed its own.

#include <cstdint>

#include "platform/ArpResolver.h"

// True when address (dotted text) answered. When both mac and macLength are given, the
// hardware address is copied and *macLength set to its length (6) if *macLength is at least
// that; otherwise nothing is copied and *macLength is set to 0.
bool SendArpPkt(const char* address, std::uint8_t* mac, std::uint32_t* macLength);

// Deletes every cached ARP entry of address (dotted text), on whichever interface it is.
// True unless the table cannot be read.
bool RemoveArpRecord(const char* address);

// Writes the host's IPv4 addresses into text, each as dotted text followed by ',', while
// they fit in capacity (with the terminator). Returns the number of addresses found,
// including any that did not fit; 0, leaving text alone, when they cannot be listed.
int GetLocalIpList(char* text, int capacity);

// Installs resolver for the three functions above (nullptr: the Linux resolver again) and
// returns the one it replaces. The caller keeps ownership and keeps it alive while installed.
platform::ArpResolver* SetArpResolver(platform::ArpResolver* resolver);
