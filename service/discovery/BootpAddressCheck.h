#pragma once
// Which addresses may be given to a controller. A reply that hands out the unspecified,
// a loopback, a multicast or a broadcast address, or one of the host's own, can only
// break the controller's link or the host's, so such an assignment is refused up front.

#include <netinet/in.h>

// True when text is dotted IPv4 text of an address a controller can own; address then
// holds it.
bool IsAssignableControllerAddress(const char* text, in_addr& address);
