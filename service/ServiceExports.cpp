#include "include/TervoSrv.h"

#include "ServiceGlobals.h"
#include "ServiceLifetime.h"

// Neither export reports failure to its caller: the host has nothing it could do about one.
// A library whose load was refused has no objects, and both then do nothing.

std::int16_t StartTervoService()
{
    ServiceGlobals* globals = Globals();
    return globals != nullptr ? StartService(*globals) : 0;
}

std::int16_t StopTervoService()
{
    ServiceGlobals* globals = Globals();
    return globals != nullptr ? StopService(*globals) : 0;
}
