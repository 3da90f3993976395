/*
 * Copies the session's connection string once, and sets the registry only when that string is
 * non-empty.
 */
#include "client/AttachedConnection.h"

#include "client/CClient.h"
#include "client/ClientServices.h"

AttachedConnection::AttachedConnection(CClient& session)
{
    session.GetConnectionString(name_, sizeof name_);
    ClientServices* services = Services();
    if (name_[0] != '\0' && services != nullptr) registry_ = &services->ConnectionRegistry();
}
