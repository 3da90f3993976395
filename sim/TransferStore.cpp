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

bool TransferStore::GetArray(const std::string& name, std::vector<std::string>& values) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    if (found == arrays_.end()) return false;
    values = found->second;
    return true;
}

void TransferStore::DefineArray(const std::string& name, std::size_t count,
                                const std::string& initial)
{
    std::lock_guard<std::mutex> guard(lock_);
    arrays_[name] = std::vector<std::string>(count, initial);
}

bool TransferStore::SetArray(const std::string& name, const std::vector<std::string>& values)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = arrays_.find(name);
    if (found == arrays_.end() || values.size() > found->second.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        found->second[i] = values[i];
    return true;
}

std::vector<std::pair<std::string, std::size_t>> TransferStore::ListArrays() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::pair<std::string, std::size_t>> list;
    for (const auto& entry : arrays_)
        list.emplace_back(entry.first, entry.second.size());
    return list;
}

void TransferStore::SetPendingRevision(const std::string& revision)
{
    std::lock_guard<std::mutex> guard(lock_);
    pendingRevision_ = revision;
    revisionPending_ = true;
}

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
    program_.clear();
    arrays_.clear();
}

}  // namespace ctlsim
