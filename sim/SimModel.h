#pragma once
// What the simulated controller takes from the suite's data files and the model table, read
// once when it starts: its catalogue figures (program limits, axes, smallest record period),
// its "QZ" layout and the items of its data record, from its device in map.xml. So the suite's
// decoders and the simulator read the very same map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ControllerIdentity.h"
#include "sim/DataRecord.h"

namespace ctlsim {

// One item of the data record, as map.xml places it.
struct RecordItem {
    std::string Key;        // without the device: "Header:Sample", "Axis:AxisB:Motor"
    std::string Name;       // the item's own name: "Motor"
    int DataType = 0;       // 1 bit, 2 byte (several bytes: a byte string), 3 word, 4 long
    int Offset = 0;         // from the record's first byte
    int Bit = 0;            // first bit (bit items)
    int Length = 0;         // bytes (bits for bit items)
    bool Unsigned = false;  // the map reads it unsigned ("u")
};

struct SimModel {
    int CatalogueId = 0;    // the catalogue entry it was read from
    std::string MapDevice;  // its device in map.xml
    int MaxProgCol = 40;    // characters per program line
    int MaxProgLine = 100;  // program lines
    int MaxAxis = 1;        // what "MG_BV" answers
    int MaxDrRate = 8;      // the smallest "DR" period it accepts
    bool RcPower2 = true;   // "RC k" records every 2^(k + RcNOffset) samples, else k + RcNOffset
    int RcNOffset = 0;
    DataRecordLayout Layout;                       // what "QZ" answers
    std::size_t RecordLength = kRecordHeaderSize;  // bytes of a record, header included
    std::vector<RecordItem> Items;

    // Reads the catalogue entry and the map device of a controller. Missing data files leave
    // the catalogue's defaults and a record without items.
    static SimModel Load(const ControllerIdentity& identity);
};

}  // namespace ctlsim
