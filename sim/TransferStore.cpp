/*
 * Holds the program, firmware images and a pending revision behind one mutex; the getters return
 * copies, which stay valid after the lock is released.
 */
#include "sim/TransferStore.h"

namespace ctlsim {

std::string TransferStore::Program() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return program_;
}

void TransferStore::SetProgram(const std::string& program)
{
    std::lock_guard<std::mutex> guard(lock_);
    program_ = program;
}

void TransferStore::SetPendingRevision(const std::string& revision)
{
    std::lock_guard<std::mutex> guard(lock_);
    pendingRevision_ = revision;
    revisionPending_ = true;
}

// Hands out a set revision once; until the next set, further calls return false and leave the
// argument untouched. The separate flag lets even an empty revision count as pending.
bool TransferStore::TakePendingRevision(std::string& revision)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!revisionPending_) return false;
    revision = pendingRevision_;
    revisionPending_ = false;
    return true;
}

void TransferStore::AddFirmwareImage(const std::string& image)
{
    std::lock_guard<std::mutex> guard(lock_);
    firmware_.push_back(image);
}

std::vector<std::string> TransferStore::FirmwareImages() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return firmware_;
}

void TransferStore::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Firmware images and a pending revision survive the clearing.
    program_.clear();
    variables_.Clear();
    arrays_.Clear();
}

}  // namespace ctlsim
