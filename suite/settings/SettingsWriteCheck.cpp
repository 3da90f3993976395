/*
 * Counts failed writes in one total for the whole program that is never reset, so nested checks
 * can each compare it with their own starting value, while a second counter shows which check is
 * outermost.
 */
#include "settings/SettingsWriteCheck.h"

#include <atomic>

namespace {

std::atomic<int> g_failedWrites{0};
std::atomic<int> g_checksInForce{0};

}  // namespace

SettingsWriteCheck::SettingsWriteCheck()
    : m_failuresAtStart(g_failedWrites.load()), m_outermost(g_checksInForce.fetch_add(1) == 0)
{}

SettingsWriteCheck::~SettingsWriteCheck()
{
    g_checksInForce.fetch_sub(1);
}

bool SettingsWriteCheck::Failed() const
{
    return g_failedWrites.load() != m_failuresAtStart;
}

void SettingsWriteCheck::NoteFailedWrite()
{
    g_failedWrites.fetch_add(1);
}

int SettingsWriteCheck::FailedWriteCount()
{
    return g_failedWrites.load();
}
