/*
 * Checks that the shipped syntax.xml, codeset.xml and controller list fit together and keep the
 * shapes the checker relies on. The ShippedRules fixture loads the rules and commands afresh for
 * each test and offers lookups over them: FindInvoked goes from a command to its instruction,
 * AllLogic gathers the elements of defines and instructions, and FirstTokenType follows nested
 * sets to the token a define starts with. The tests walk those lists and mostly print the key at
 * hand on failure, which leads to the entry in the data.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "LanguageTestPaths.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/commands/CommandSetReader.h"
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxVocabulary.h"

// The rule file and the command set are read without a word of complaint, so faults in their
// content would stay silent: these checks hold them to what the checker needs.
namespace {

class ShippedRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // rules_ and commands_ already have their paths from their initialisers; the variable
        // serves ListControllerInfos, which takes no path. Load has to come before the command
        // lookups in the tests.
        qputenv("TERVO_DATA_DIR", ShippedDataDir().toLocal8Bit());
        commands_.Load();
    }

    // An instruction that has the key but is not invoked does not count. The pointer leads into
    // rules_ and is valid only as long as the fixture object.
    const SyntaxInstruction* FindInvoked(const QString& key) const
    {
        for (const SyntaxInstruction& instruction : rules_.instructions) {
            if (instruction.invoke && instruction.key == key) {
                return &instruction;
            }
        }
        return nullptr;
    }

    // Sets are not followed into the defines they name; the elements of those defines are in the
    // list in their own right.
    QList<SyntaxLogic> AllLogic() const
    {
        QList<SyntaxLogic> logic;
        for (const SyntaxDefine& define : rules_.defines) {
            logic += define.logic;
        }
        for (const SyntaxInstruction& instruction : rules_.instructions) {
            logic += instruction.logic;
        }
        return logic;
    }

    // The token type a define's first element expects (following nested sets); -1 when none.
    int FirstTokenType(const QString& defineKey, int depth = 0) const
    {
        // Type 0 is a real type, Variable, which is why none is -1. A define that starts with a
        // set is followed one level deeper; nesting beyond depth 8 ends with -1, so a define that
        // names itself first cannot recurse without end.
        const SyntaxDefine* define = rules_.FindDefine(defineKey);
        constexpr int kMaxDepth = 8;
        if (define == nullptr || define->logic.isEmpty() || depth > kMaxDepth) {
            return -1;
        }
        const SyntaxLogic& first = define->logic.first();
        if (first.kind == LogicKind::Set) {
            return FirstTokenType(first.key, depth + 1);
        }
        return first.kind == LogicKind::Token ? first.tokenType : -1;
    }

    SyntaxRuleSet rules_{ShippedDataDir() + QStringLiteral("/syntax.xml")};
    CommandSetReader commands_{ShippedDataDir() + QStringLiteral("/codeset.xml")};
};

TEST_F(ShippedRules, EveryCommandNamesAnInvokedInstruction)
{
    ASSERT_FALSE(commands_.Operators().isEmpty());
    for (const QString& key : commands_.Operators()) {
        SCOPED_TRACE(key.toStdString());
        const CommandEntry entry = commands_.Find(key);
        // entry.rule is the link between the two files: without an invoked instruction of that key
        // the command would have no form to be checked against.
        EXPECT_NE(FindInvoked(entry.rule), nullptr) << entry.rule.toStdString();
    }
}

TEST_F(ShippedRules, ThePatternsAreUsable)
{
    // An empty pattern would be a prefix of every word.
    for (const QStringList& keys :
         {commands_.Keywords(), commands_.Functions(), commands_.Operators(), commands_.Operands(),
          commands_.Subroutines()}) {
        for (const QString& key : keys) {
            EXPECT_FALSE(commands_.Find(key).pattern.isEmpty()) << key.toStdString();
        }
    }
    // The command recogniser always cuts a command after two upper-case letters.
    for (const QString& key : commands_.Operators()) {
        const QString pattern = commands_.Find(key).pattern;
        // A longer or lower-case pattern could therefore never equal what was cut.
        EXPECT_EQ(pattern.size(), 2) << key.toStdString();
        EXPECT_EQ(pattern, pattern.toUpper()) << key.toStdString();
    }
}

// The reader's faults: a rule file it could not read, or a define that names itself before
// taking a token (which checking would only report, never use).
TEST_F(ShippedRules, TheReaderFindsNoFault)
{
    EXPECT_EQ(rules_.loadFaults, QStringList());
}

TEST_F(ShippedRules, TheDefinesTheArithmeticCheckNeedsExist)
{
    for (const char* key : {"variable", "function", "operand"}) {
        EXPECT_NE(rules_.FindDefine(QString::fromLatin1(key)), nullptr) << key;
    }
}

TEST_F(ShippedRules, EverySetNamesADefineAndEveryTokenKeyIsAProducedType)
{
    // Types that tokens are not expected to carry: the splitter, for one, turns <= into two pieces
    // and gives < type 0. A rule that waits for such a type could never match.
    const QSet<int> neverProduced{TokenType::Less,       TokenType::Greater,  TokenType::LessEqual,
                                  TokenType::GreatEqual, TokenType::NotEqual, TokenType::AND,
                                  TokenType::OR};
    for (const SyntaxLogic& logic : AllLogic()) {
        SCOPED_TRACE(logic.key.toStdString());
        if (logic.kind == LogicKind::Set) {
            EXPECT_NE(rules_.FindDefine(logic.key), nullptr);
        }
        if (logic.kind == LogicKind::Token) {
            // An unknown or missing key is read as type 0, the same value as Variable, so 0 is
            // accepted only when the key really says Variable; a misspelt key such as semicolon is
            // caught here.
            EXPECT_TRUE(logic.tokenType != 0 || logic.key == QLatin1String("Variable"));
            EXPECT_FALSE(neverProduced.contains(logic.tokenType));
        }
    }
}

TEST_F(ShippedRules, MotionElementsOnlyInCommandInstructions)
{
    const QSet<int> motionKinds{LogicKind::MotionTarget, LogicKind::MotionMask, LogicKind::Values};
    for (const SyntaxDefine& define : rules_.defines) {
        for (const SyntaxLogic& logic : define.logic) {
            EXPECT_FALSE(motionKinds.contains(logic.kind)) << define.key.toStdString();
        }
    }
    for (const SyntaxInstruction& instruction : rules_.instructions) {
        for (const SyntaxLogic& logic : instruction.logic) {
            // Holds when the instruction is invoked or the element is no motion element; a define
            // may not contain one at all, as tested above.
            EXPECT_TRUE(instruction.invoke || !motionKinds.contains(logic.kind))
                << instruction.key.toStdString();
        }
        if (instruction.invoke) {
            // A command's instruction starts at the command token.
            ASSERT_FALSE(instruction.logic.isEmpty()) << instruction.key.toStdString();
            EXPECT_EQ(instruction.logic.first().tokenType, TokenType::Operator)
                << instruction.key.toStdString();
        }
    }
}

TEST_F(ShippedRules, StatementsWithoutACommandHaveOneInstructionPerFirstToken)
{
    // Collects the first token type of each instruction that is not invoked; a repeat means that
    // two instructions would claim the same statement.
    QSet<int> firstTypes;
    for (const SyntaxInstruction& instruction : rules_.instructions) {
        if (instruction.invoke) {
            continue;
        }
        SCOPED_TRACE(instruction.key.toStdString());
        ASSERT_FALSE(instruction.logic.isEmpty());
        const SyntaxLogic& first = instruction.logic.first();
        EXPECT_EQ(first.kind, LogicKind::Set);
        EXPECT_FALSE(first.optional);
        const SyntaxDefine* head = rules_.FindDefine(first.key);
        ASSERT_NE(head, nullptr);
        // A pattern is required because FirstTokenType looks at the first element only; in a set
        // define the other alternatives could start a statement as well.
        EXPECT_EQ(head->type, DefineType::Pattern);
        ASSERT_FALSE(head->logic.isEmpty());
        EXPECT_FALSE(head->logic.first().optional);  // else the head would apply to everything
        const int type = FirstTokenType(first.key);
        EXPECT_GE(type, 0);
        EXPECT_FALSE(firstTypes.contains(type));
        firstTypes.insert(type);
    }
    // Empty lines, labels, comments and assignments all need a statement form.
    for (int type : {TokenType::EndLine, TokenType::Label, TokenType::AutoSub,
                     TokenType::DataComment, TokenType::Variable, TokenType::Keyword}) {
        EXPECT_TRUE(firstTypes.contains(type)) << type;
    }
}

// A set moves on by exactly one token, so its alternatives must be single tokens.
TEST_F(ShippedRules, SetAlternativesAreSingleRequiredTokens)
{
    for (const SyntaxDefine& define : rules_.defines) {
        if (define.type != DefineType::Set) {
            continue;
        }
        EXPECT_FALSE(define.logic.isEmpty()) << define.key.toStdString();
        for (const SyntaxLogic& alternative : define.logic) {
            // This also rules out a set inside a set, although FirstTokenType would follow one.
            EXPECT_EQ(alternative.kind, LogicKind::Token) << define.key.toStdString();
            EXPECT_FALSE(alternative.optional) << define.key.toStdString();
        }
    }
}

TEST_F(ShippedRules, EveryModelHasALanguageAndOneReachesPlanesAndImaginaryAxes)
{
    const QList<ControllerInfo> models = ListControllerInfos();
    ASSERT_FALSE(models.isEmpty());
    bool planesAndImaginary = false;
    for (const ControllerInfo& model : models) {
        EXPECT_FALSE(commands_.EntriesOf(model.codeSet, CommandTypeOperator).isEmpty())
            << model.name.toStdString();
        // Both must be found in one model: a model with planes only and another with imaginary
        // axes only leave this false.
        planesAndImaginary = planesAndImaginary || (model.maxPlane > 0 && model.maxImagine > 0);
    }
    EXPECT_TRUE(planesAndImaginary);
}

}  // namespace
