#pragma once
// The pass-through (TEXT) mode of a session: every byte typed goes to the attached device,
// everything the device sends comes back, until "+++" returns to SERVER. The step itself,
// ProcClientModeText, is declared in ClientModes.h; this file holds the escape scan, which
// must see "+++" even when its characters arrive in separate reads.

#include <cstdint>

// How long a TEXT step waits for typed input: short, so device output is forwarded promptly.
constexpr int kTextReadTimeoutMs = 100;
// Consecutive '+' characters that return a pass-through session to SERVER mode.
constexpr int kEscapePlusCount = 3;

// What the escape scan made of one read.
struct TextEscapeScan {
    bool Escape = false;  // "+++" completed: drop the read and leave the mode
    int HeldEarlier = 0;  // '+' characters held back by earlier reads, to be forwarded first
    int Forward = 0;      // bytes at the front of this read to forward (the rest is held back)
};

// Scans one read. plusCount carries the run of '+' at the end of the input across reads:
// a trailing run is held back (it may become the escape) and forwarded once another byte
// shows that it was typed text.
TextEscapeScan ScanTextEscape(const std::uint8_t* data, int size, int& plusCount);
