/*
 * Keeps the registry pointer in an atomic, so threads can read it while another sets it.
 */
#include "core/ConnectionRemoval.h"

#include <atomic>

namespace {
std::atomic<ConnectionRemoval*> g_remover{nullptr};
}

ConnectionRemoval* ConnectionRemover()
{
    return g_remover.load();
}

void SetConnectionRemover(ConnectionRemoval* receiver)
{
    g_remover = receiver;
}
