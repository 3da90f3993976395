/*
 * Gathers controller replies in one fixed buffer and answers simple questions about them. Send
 * starts afresh for every command, and ReadTrailing appends to what Send left, so it has to come
 * after it.
 */
#include "device/EventSetupReply.h"

#include <cstring>

#include "device/DeviceCommand.h"
#include "device/DeviceEvents.h"

TervoError EventSetupReply::Send(DeviceContext& context, const char* command, std::uint16_t wait)
{
    Clear();
    return CommandController(context, command, static_cast<std::uint32_t>(std::strlen(command)),
                             bytes_, kSize, &length_, wait);
}

void EventSetupReply::ReadTrailing(DeviceContext& context)
{
    while (length_ < kSize) {
        const std::int16_t before = length_;
        // Raises length_ by what it reads; an unchanged length ends the loop.
        ReadController(context, bytes_, kSize, length_, kEventSetupDrainMs);
        if (length_ == before) return;
    }
}

void EventSetupReply::Clear()
{
    std::memset(bytes_, 0, sizeof bytes_);
    length_ = 0;
}

bool EventSetupReply::HasRefusal() const
{
    // Searches only the bytes received, so an empty reply holds no refusal.
    return std::memchr(bytes_, '?', static_cast<std::size_t>(length_)) != nullptr;
}

bool EventSetupReply::AllPrompts() const
{
    for (int index = 0; index < length_; ++index)
        if (bytes_[index] != ':') return false;
    return true;
}
