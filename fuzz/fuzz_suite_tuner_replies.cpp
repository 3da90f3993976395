// The tuner's readers of controller replies, over any bytes a controller (or a device posing
// as one) may send back.
//
// Input: the reply bytes. Checks that the readers agree with each other: an array upload gives
// at most one value per carriage return, and a reply that reads as an unsigned number reads as
// the same signed number when it fits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "tools/tuner/run/TunerReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray reply = suitefuzz::Bytes(data, size);
    const QList<qint32> values = ParseArrayReply(reply);
    if (values.size() > reply.count('\r')) std::abort();
    const quint32 unsignedValue = ReplyToUInt(reply);
    const qint32 signedValue = ReplyToInt(reply);
    if (unsignedValue != 0 && unsignedValue <= 0x7fffffffu &&
        static_cast<quint32>(signedValue) != unsignedValue)
        std::abort();
    (void)ReplyToDouble(reply);
    return 0;
}
