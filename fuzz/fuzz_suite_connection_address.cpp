// The suite's connection strings, as a user types them, a bookmark or profile keeps them and the
// service reports them: parsing, comparing and rewriting their options. Whatever parses must
// keep its device through every rewrite the suite makes of it.
//
// The input is one connection string, or two separated by a NUL byte (the second is compared
// with the first).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "client/records/ConnectionAddress.h"

namespace {

// The device part must survive: same kind, address and port.
void RequireSameDevice(const ConnectionAddress& before, const QString& rewritten)
{
    ConnectionAddress after;
    if (!after.Parse(rewritten) || after.kind != before.kind || after.address != before.address ||
        after.port != before.port || after.subKind != before.subKind)
        std::abort();
}

// Every combination of the option flags, written and read back.
void CheckOptionRewrites(const QString& text, const ConnectionAddress& parsed)
{
    for (int flags = 0; flags < 16; ++flags) {
        const bool silent = flags & 1, records = flags & 2, interrupts = flags & 4,
                   messages = flags & 8;
        const QString rewritten = SetConnectionOptions(text, silent, records, interrupts, messages);
        RequireSameDevice(parsed, rewritten);
        ConnectionAddress back;
        back.Parse(rewritten);
        const bool allOff = !records && !interrupts && !messages;
        if (back.silent != (silent || allOff)) std::abort();
        if (!back.silent && (back.dataRecords != records || back.interrupts != interrupts ||
                             back.messages != messages))
            std::abort();
        // Options never make a device another one.
        if (IsSameConnection(text, text) && !IsSameConnection(rewritten, text)) std::abort();
    }
}

void CheckBuilders(const ConnectionAddress& parsed)
{
    if (parsed.kind == ConnectionAddress::KIND_ETH_TCP ||
        parsed.kind == ConnectionAddress::KIND_ETH_UDP)
        RequireSameDevice(parsed, BuildEthernetAddress(parsed.kind, parsed.address, parsed.port));
    else if (parsed.IsSerial())
        RequireSameDevice(parsed, BuildSerialAddress(parsed.address, parsed.BaudRate()));
    else if (parsed.IsPci())
        RequireSameDevice(parsed, BuildPciAddress(parsed.address));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The communication log option names the settings folder: keep it in this process's own.
    qputenv("XDG_CONFIG_HOME", suitefuzz::ScratchFolder().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = suitefuzz::Bytes(data, size);
    const int split = input.indexOf('\0');
    const QString text = suitefuzz::Latin1Text(split < 0 ? input : input.left(split));
    const QString other = suitefuzz::Latin1Text(split < 0 ? QByteArray() : input.mid(split + 1));

    if (IsSameConnection(text, other) != IsSameConnection(other, text)) std::abort();
    ConnectionAddress parsed;
    if (!parsed.Parse(text)) return 0;
    parsed.IsValid();
    CheckOptionRewrites(text, parsed);
    CheckBuilders(parsed);
    // The log option and its quoted folder are the service's: the suite's reading keeps the
    // device (of the trimmed connection, which is what the option is appended to).
    ConnectionAddress trimmed;
    if (trimmed.Parse(text.trimmed())) RequireSameDevice(trimmed, AppendCommLogOption(text, true));
    return 0;
}
