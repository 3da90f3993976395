/*
 * Resets and copies requester records; both copy functions share one path that empties the
 * destination before filling it.
 */
#include "core/RequesterInfo.h"

#include "core/BoundedFormat.h"

void ClearRequesterInfo(RequesterInfo& info)
{
    info = RequesterInfo{};
}

bool CopyRequesterInfo(const RequesterInfo& source, RequesterInfo& destination)
{
    // Clearing the destination would erase the source when both are one object.
    if (&source == &destination) return true;
    ClearRequesterInfo(destination);
    destination.Id = source.Id;
    destination.Kind = source.Kind;
    destination.Transport = source.Transport;
    destination.Reserved = source.Reserved;
    CopyText(destination.Name, source.Name);
    return true;
}

RequesterInfo& SetRequesterInfo(RequesterInfo& destination, const RequesterInfo& source)
{
    CopyRequesterInfo(source, destination);
    return destination;
}
