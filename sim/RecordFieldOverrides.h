#pragma once
// Record fields fixed by hand: "--field KEY=VALUE" and tests set any field of the data record by
// its map key (without the device: "Axis:AxisA:Motor", "GeneralStatus:HandleA") to a raw value,
// which every record carries until it is changed. They win over what the controller's state
// would put there, so a Viewer or a Scope can be shown known values.

#include <cstdint>
#include <map>
#include <string>

namespace ctlsim {

struct SimModel;

// Raw values by item key; only as many low bytes as the item has are written.
using RecordFieldOverrides = std::map<std::string, std::uint64_t>;

// Takes "KEY=VALUE" (VALUE decimal, negative or 0x hexadecimal) into overrides; false, and
// nothing changed, when the text is not of that form.
bool ParseRecordFieldOverride(const std::string& text, RecordFieldOverrides& overrides);

// Writes every override whose key names an item of the model's record over that item. Keys the
// record does not have are ignored (the same switches serve every model).
void ApplyRecordFieldOverrides(const SimModel& model, const RecordFieldOverrides& overrides,
                               std::string& record);

}  // namespace ctlsim
