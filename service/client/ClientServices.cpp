/*
 * Keeps the one ClientServices pointer atomically and never owns or deletes it.
 */
#include "client/ClientServices.h"

#include <atomic>

namespace {
std::atomic<ClientServices*> g_services{nullptr};
}

ClientServices* Services()
{
    return g_services.load();
}

void SetServices(ClientServices* services)
{
    g_services = services;
}
