/*
 * Turns "KEY=VALUE" texts into raw 64-bit numbers stored by key, then writes those numbers over
 * the matching items of a record. A text that fails a check leaves the map as it was, and a
 * repeated key keeps its last value.
 */
#include "sim/RecordFieldOverrides.h"

#include "sim/DataRecord.h"
#include "sim/SimModel.h"

#include <cerrno>
#include <cstdlib>

namespace ctlsim {

namespace {

bool ParseRawValue(const std::string& text, std::uint64_t& value)
{
    if (text.empty()) return false;
    const bool negative = text[0] == '-';
    const char* digits = text.c_str() + (negative ? 1 : 0);
    // strtoull takes a sign of its own, so "--5" would otherwise pass as 5.
    if (*digits == '\0' || *digits == '-' || *digits == '+') return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 also reads a leading 0 as octal: "010" gives 8.
    const unsigned long long magnitude = std::strtoull(digits, &end, 0);
    if (errno != 0 || end == digits || *end != '\0') return false;
    // "-1" becomes all one bits, so its low bytes read as -1 at any item width.
    value = negative ? std::uint64_t(0) - magnitude : magnitude;
    return true;
}

}  // namespace

bool ParseRecordFieldOverride(const std::string& text, RecordFieldOverrides& overrides)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    std::uint64_t value = 0;
    if (!ParseRawValue(text.substr(equals + 1), value)) return false;
    overrides[text.substr(0, equals)] = value;
    return true;
}

void ApplyRecordFieldOverrides(const SimModel& model, const RecordFieldOverrides& overrides,
                               std::string& record)
{
    if (overrides.empty()) return;
    for (const RecordItem& item : model.Items) {
        const auto found = overrides.find(item.Key);
        if (found != overrides.end()) PutRecordItem(record, item, found->second);
    }
}

}  // namespace ctlsim
