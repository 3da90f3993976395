// The command set ("codeset.xml") of a damaged or hand-edited data folder: every entry, the
// groups, a lookup of every name it lists, and the list of one type of one code set (a shipped
// model's or the test fixtures'), chosen by the input's last byte: each list read parses the
// whole file again.

#include <cstddef>
#include <cstdint>

#include "SuiteFuzzing.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/commands/CommandSetReader.h"

namespace {

// The entry types, "keyword" (1) to "subroutine" (5).
constexpr int kFirstType = 1;
constexpr int kLastType = 5;

QStringList& CodeSets()
{
    static QStringList codeSets;
    return codeSets;
}

QString InputFile()
{
    return suitefuzz::ScratchFolder() + QStringLiteral("/codeset.xml");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The code sets the shipped models name, and the test fixtures' own.
    qputenv("TERVO_DATA_DIR", suitefuzz::SourceDataFolder().toLocal8Bit());
    for (const ControllerInfo& model : ListControllerInfos())
        if (!CodeSets().contains(model.codeSet)) CodeSets() << model.codeSet;
    CodeSets() << QStringLiteral("TEST");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::WriteInputFile(InputFile(), suitefuzz::Bytes(data, size));
    CommandSetReader reader(InputFile());
    reader.Load();
    reader.ReadGroups();
    const int choice = size == 0 ? 0 : data[size - 1];
    const int types = kLastType - kFirstType + 1;
    reader.EntriesOf(CodeSets().at(choice / types % CodeSets().size()),
                     kFirstType + choice % types);
    for (const QStringList* names : {&reader.Functions(), &reader.Keywords(), &reader.Operators(),
                                     &reader.Operands(), &reader.Subroutines()})
        for (const QString& name : *names)
            reader.Find(name);
    return 0;
}
