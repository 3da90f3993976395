/*
 * Keeps the receiver in an atomic pointer, which it does not own.
 */
#include "core/ClientNotices.h"

#include <atomic>

namespace {
std::atomic<ClientNotices*> g_notices{nullptr};
}

ClientNotices* Notices()
{
    return g_notices.load();
}

void SetNotices(ClientNotices* receiver)
{
    g_notices = receiver;
}
