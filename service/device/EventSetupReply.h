#pragma once
// The reply of the last command of an event set-up or tear-down, with whatever trailed it.
// The families' set-up sequences (FamilyProtocol) send their commands through it and judge
// the outcome by it; a failed set-up reports its bytes.

#include <cstdint>

#include "common/TervoTypes.h"

struct DeviceContext;

class EventSetupReply
{
public:
    // Replies are gathered into this many bytes.
    static constexpr int kSize = 128;

    // Sends one set-up command (text) and reads its reply, which replaces the last one. The
    // command's result.
    TervoError Send(DeviceContext& context, const char* command, std::uint16_t wait);
    // Adds whatever the controller sends after the last command (more prompts, for example),
    // until a read brings nothing or the reply is full.
    void ReadTrailing(DeviceContext& context);

    void Clear();
    // A '?' in the reply: a command was refused.
    bool HasRefusal() const;
    // Every byte of the reply is a prompt ':' (true for an empty reply).
    bool AllPrompts() const;

    const char* Bytes() const { return bytes_; }
    std::int16_t Length() const { return length_; }

private:
    char bytes_[kSize + 1] = {};  // NUL-terminated
    std::int16_t length_ = 0;
};
