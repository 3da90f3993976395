// The command completion of the program tools over random statements: the typed line, the
// cursor's column, the controller's counts, the document's labels and the tool's side, with the
// shipped command set of every model and a few random names of its own.
//
// Input: side (1 byte), column (1 byte, may lie beyond the line), the controller's counts
// (5 bytes, signed), then the line; a '\n' in the rest starts the labels, one per line, and the
// first label line is also added to the name lists as an operator, a function and an operand.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SuiteFuzzing.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/commands/CommandNameSet.h"
#include "tools/program/common/CompletionEngine.h"

namespace {

std::vector<CommandNameSet>& NameSets()
{
    static std::vector<CommandNameSet> sets;
    return sets;
}

CommandEntry Extra(int type, const QString& pattern, const QString& append)
{
    return CommandEntry(type, pattern, pattern, QStringLiteral("d"), pattern, append, QString(),
                        QString(), pattern, QString(), QString(), true, true, true, 0, 0,
                        QString());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("TERVO_DATA_DIR", suitefuzz::SourceDataFolder().toLocal8Bit());
    for (const ControllerInfo& controller : ListControllerInfos()) {
        CommandNameSet names;
        names.Reload(controller.codeSet);
        NameSets().push_back(names);
    }
    NameSets().push_back(CommandNameSet());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const std::uint8_t side = input.TakeByte();
    CommandNameSet names = NameSets()[side % NameSets().size()];
    CompletionEngine::Input request;
    request.side = side & 0x80 ? CompletionSide::Editor() : CompletionSide::Terminal();
    request.column = static_cast<std::int8_t>(input.TakeByte());
    request.controller.maxAxis = static_cast<std::int8_t>(input.TakeByte());
    request.controller.maxPlane = static_cast<std::int8_t>(input.TakeByte());
    request.controller.maxImagine = static_cast<std::int8_t>(input.TakeByte());
    request.controller.maxThread = static_cast<std::int8_t>(input.TakeByte());
    request.controller.maxEthernet = static_cast<std::int8_t>(input.TakeByte());
    const QStringList lines = suitefuzz::Latin1Text(input.Rest()).split(QLatin1Char('\n'));
    request.line = lines.value(0);
    request.labels = lines.mid(1);
    if (lines.size() > 1) {
        const QString extra = lines.at(1);
        names.operators.append(Extra(CommandTypeOperator, extra, extra.left(3)));
        names.functions.append(Extra(CommandTypeFunction, extra, QString()));
        names.operands.append(Extra(CommandTypeOperand, extra, extra.right(3)));
    }
    request.names = &names;
    const CompletionResult result = CompletionEngine::Complete(request);
    for (const CompletionItem& item : result.items) {
        // An insertion never replaces more than the statement typed before the cursor.
        if (item.replaceCount < 0 || item.replaceCount > request.line.size()) __builtin_trap();
        if (item.backCount < 0 || item.backCount > item.insertText.size()) __builtin_trap();
    }
    return 0;
}
