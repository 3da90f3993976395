#pragma once
// What the controller keeps across commands: the stored program, the variables, the arrays and
// the firmware images received. It survives a plain reset ("RS"); a master reset clears the
// program, the variables and the arrays.
//
// Thread-safe: its own lock, so tests may read it while the front end serves a peer.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/language/ArrayStore.h"
#include "sim/language/VariableStore.h"

namespace ctlsim {

class TransferStore
{
public:
    // The program as stored: its lines, each ended by a carriage return.
    std::string Program() const;
    void SetProgram(const std::string& program);

    // The one variable store and the one array store of the controller.
    VariableStore& Variables() { return variables_; }
    ArrayStore& Arrays() { return arrays_; }

    // Firmware images, one per completed firmware-update mode, in order.
    void AddFirmwareImage(const std::string& image);
    std::vector<std::string> FirmwareImages() const;

    // The revision of a valid image, taken over at the next reset (the controller reboots into it).
    void SetPendingRevision(const std::string& revision);
    // True (and the revision) once, when a valid image waits for the reset.
    bool TakePendingRevision(std::string& revision);

    // The master reset: program and arrays go.
    void Clear();

private:
    mutable std::mutex lock_;
    std::string program_;
    VariableStore variables_;
    ArrayStore arrays_;
    std::vector<std::string> firmware_;
    std::string pendingRevision_;
    bool revisionPending_ = false;
};

}  // namespace ctlsim
