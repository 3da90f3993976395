#pragma once
// What the controller keeps across commands of the transfer modes: the stored program, the
// arrays and the firmware images received. It survives a plain reset ("RS"); a master reset
// clears the program and the arrays.
//
// Thread-safe: its own lock, so tests may read it while the front end serves a peer.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ctlsim {

class TransferStore
{
public:
    // The program as stored: its lines, each ended by a carriage return.
    std::string Program() const;
    void SetProgram(const std::string& program);

    // An array's values as text; false when there is no array of that name.
    bool GetArray(const std::string& name, std::vector<std::string>& values) const;
    // Defines (or redefines) an array of count values, each initial.
    void DefineArray(const std::string& name, std::size_t count, const std::string& initial);
    // Sets the values from the first on; false when there is no such array or too many values.
    bool SetArray(const std::string& name, const std::vector<std::string>& values);
    // The arrays in name order with their sizes.
    std::vector<std::pair<std::string, std::size_t>> ListArrays() const;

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
    std::map<std::string, std::vector<std::string>> arrays_;
    std::vector<std::string> firmware_;
    std::string pendingRevision_;
    bool revisionPending_ = false;
};

}  // namespace ctlsim
