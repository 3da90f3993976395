#pragma once
// Numbers the names a session's LIST printed, so that CONNECT and CONFIG IP can take a number
// instead of a connection string. Numbers start at 1 and are never reused until Clear, so a
// number a person read keeps meaning the same name (or nothing) until the next LIST.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/TervoTypes.h"
#include "platform/CriticalSection.h"

class CListIndexTable
{
public:
    static constexpr int kSlotCount = 255;
    static constexpr std::size_t kNameBlockSize = 256;  // a name of up to 255 characters and NUL
    static constexpr std::uint16_t kNoIndex = 0xFFFF;

    CListIndexTable() = default;
    CListIndexTable(const CListIndexTable&) = delete;
    CListIndexTable& operator=(const CListIndexTable&) = delete;

    // Gives name the next number (from 1) in index. index is kNoIndex on failure: -12 when the
    // name is held already (letter case ignored), -101 when no slot is left, -98 when memory
    // runs out, -100 for no name.
    TervoError Add(const char* name, std::uint16_t& index);
    // Copies the name in slot (a printed number minus 1) into text (cut to size - 1).
    // -203 for a slot outside the table or an empty one.
    TervoError Get(int slot, char* text, std::size_t size);
    // Empties every numbered slot holding name (letter case ignored); numbers are not reused.
    void Remove(const char* name);
    // Empties the table and starts numbering from 1 again.
    void Clear();

    std::int16_t Count();

private:
    using NameBlock = std::unique_ptr<char[]>;

    bool HoldsLocked(const char* name) const;

    mutable platform::CriticalSection lock_;
    std::int16_t count_ = 0;  // names held
    std::int16_t next_ = 0;   // slot the next name goes to; moves only forward until Clear
    std::array<NameBlock, kSlotCount> slots_;
};
