// The syntax checker with the shipped rules ("syntax.xml") and command set ("codeset.xml"), as
// the Editor's highlighter and tervo-check run it over a user's program file: every statement
// of every line.
//
// Input: the controller model (1 byte, an index into the shipped catalogue), the program text.
// The checkers of every model are made once, before the first input.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SuiteFuzzing.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/commands/CommandNameSet.h"
#include "language/checker/ProgramCheck.h"
#include "language/checker/SyntaxChecker.h"
#include "language/rules/SyntaxRuleSet.h"

namespace {

struct ModelChecker {
    SyntaxChecker checker;
    SyntaxRuleSet rules;
};

std::vector<ModelChecker>& Checkers()
{
    static std::vector<ModelChecker> checkers;
    return checkers;
}

ModelChecker MakeChecker(const ControllerInfo& controller)
{
    CommandNameSet names;
    names.Reload(controller.codeSet);
    ModelChecker made;
    made.checker.SetDevice(controller, names.operators, names.operands, names.functions,
                           names.keywords, names.subroutines);
    made.rules.SetController(controller);
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("TERVO_DATA_DIR", suitefuzz::SourceDataFolder().toLocal8Bit());
    Checkers().push_back(MakeChecker(DefaultControllerInfo()));
    for (const ControllerInfo& controller : ListControllerInfos())
        Checkers().push_back(MakeChecker(controller));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::InputCursor input(data, size);
    const ModelChecker& model = Checkers()[input.TakeByte() % Checkers().size()];
    CheckProgramText(suitefuzz::Latin1Text(input.Rest()), model.checker, model.rules);
    return 0;
}
