/*
 * Maps a controller description to its remote-I/O variant.
 */
#include "tools/monitor/viewer/panels/RemoteIoVariant.h"

namespace {

// The third number of "QZ" of each variant.
constexpr int kQzS2 = 48;
constexpr int kQzE2 = 64;
constexpr int kQzS3 = 52;
constexpr int kQzE3 = 68;
constexpr int kQzS6 = 60;

}  // namespace

RemoteIoVariant RemoteIoVariantOf(const ControllerInfo& info)
{
    // The flag goes before qzInfo2: a unit with kRemoteIoQFlag is Q even if its qzInfo2 is 48.
    if (info.flag == kRemoteIoQFlag) return RemoteIoVariant::Q;
    switch (info.qzInfo2) {
    case kQzS2:
        return RemoteIoVariant::S2;
    case kQzE2:
        return RemoteIoVariant::E2;
    case kQzS3:
        return RemoteIoVariant::S3;
    case kQzE3:
        return RemoteIoVariant::E3;
    case kQzS6:
        return RemoteIoVariant::S6;
    // A number not listed gives Other, for which HasFourEncoders is false.
    default:
        return RemoteIoVariant::Other;
    }
}

bool HasFourEncoders(RemoteIoVariant variant)
{
    return variant == RemoteIoVariant::E2 || variant == RemoteIoVariant::E3;
}
