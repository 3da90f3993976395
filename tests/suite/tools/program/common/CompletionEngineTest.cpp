// The command completion of both program tools: one table of typed statements with what the
// Terminal and the Editor offer for each, over a small code set.

#include "tools/program/common/CompletionEngine.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Checks what the completion engine offers for a typed line, by turning each result into plain
// strings and comparing whole lists, so order counts as well as content. Entry(), Names() and
// Controller() build a small command set and a controller with known limits. The table runs each
// line twice, first as the Terminal and then as the Editor with labels added. Further tests cover
// how the current statement is cut out of the line, out-of-range controller counts, and when help
// is asked for.
CommandEntry Entry(int type, const char* pattern, const char* append)
{
    const QString text = QLatin1String(pattern);
    return CommandEntry(type, text, text, QStringLiteral("d"), text, QLatin1String(append),
                        QString(), QString(), text, QString(), QString(), true, true, true, 0, 0,
                        QString());
}

// The second text of each pair selects the argument choices the table expects: "xe" on BG gives
// bare axis names, "xs" on SP gives them with "= ", and "q" on HX gives thread numbers. Changing a
// letter here changes the expected rows.
CommandNameSet Names()
{
    CommandNameSet names;
    // The order matters, since offers are expected in the order of these lists.
    for (const auto& op :
         {std::make_pair("BA", ""), std::make_pair("BG", "xe"), std::make_pair("BN", "d"),
          std::make_pair("PA", "xv"), std::make_pair("SP", "xs"), std::make_pair("HX", "q"),
          std::make_pair("IH", "t"), std::make_pair("WT", "c"), std::make_pair("DA", "b"),
          std::make_pair("JP", "f"), std::make_pair("EA", "xyws"), std::make_pair("VA", "xvy")})
        names.operators.append(Entry(CommandTypeOperator, op.first, op.second));
    for (const char* keyword : {"IF", "ELSE", "EN", "JS"})
        names.keywords.append(Entry(CommandTypeKeyword, keyword, ""));
    // @AB is also the start of @ABS, so typing it is both a finished name and a beginning; _TP and
    // _TPE do the same for operands.
    for (const char* function : {"@AB", "@ABS", "@ACOS"})
        names.functions.append(Entry(CommandTypeFunction, function, ""));
    names.operands.append(Entry(CommandTypeOperand, "_TP", "xe"));
    names.operands.append(Entry(CommandTypeOperand, "_TPE", ""));
    return names;
}

// Small limits keep the expected lists short: four axes give A to D, three threads give 0 to 2,
// and two Ethernet handles give A and B.
ControllerInfo Controller()
{
    ControllerInfo controller;
    controller.maxAxis = 4;
    controller.maxPlane = 2;
    controller.maxImagine = 2;
    controller.maxThread = 3;
    controller.maxEthernet = 2;
    return controller;
}

// "display|insert|replace|back" per item; a leading "!" line is the immediate insertion.
QStringList Offers(const CompletionResult& result)
{
    // The replace count is the number of typed characters the insertion takes the place of; the
    // back count is how far the cursor then moves left. "[]|[]|0|1" thus replaces nothing and
    // leaves the cursor between the brackets.
    QStringList offers;
    if (result.hasImmediate)
        offers << QStringLiteral("!%1|%2")
                      .arg(result.immediate.insertText)
                      .arg(result.immediate.backCount);
    for (const CompletionItem& item : result.items)
        offers << QStringLiteral("%1|%2|%3|%4")
                      .arg(item.display, item.insertText)
                      .arg(item.replaceCount)
                      .arg(item.backCount);
    return offers;
}

// Expected offers where an axis can follow. The two back counts are separate because SP in the
// Terminal moves the cursor back for the variables but not for the axes.
QStringList AxisNames(const char* mark, int axisBack, int variableBack)
{
    QStringList offers;
    // Four letters, matching maxAxis in Controller(). arg() fills the lowest marker left, so the
    // letter goes into both places marked %1.
    for (char letter : {'A', 'B', 'C', 'D'})
        offers << QStringLiteral("Axis %1|%1%2|0|%3")
                      .arg(QLatin1Char(letter))
                      .arg(QLatin1String(mark))
                      .arg(axisBack);
    // The variables ~a to ~h do not depend on the controller's limits.
    for (char letter = 'a'; letter <= 'h'; ++letter)
        offers << QStringLiteral("~%1|~%1%2|0|%3")
                      .arg(QLatin1Char(letter))
                      .arg(QLatin1String(mark))
                      .arg(variableBack);
    return offers;
}

const QStringList kLabels = {QStringLiteral("#LOOP"), QStringLiteral("#LOW")};

// One typed line with the Offers() strings expected from each tool. An empty list means that
// nothing is offered.
struct Row {
    const char* line;  // typed text; the cursor stands at its end
    QStringList terminal;
    QStringList editor;
};

class CompletionEngineTest : public ::testing::TestWithParam<Row>
{};

TEST_P(CompletionEngineTest, OffersWhatEachToolShows)
{
    const Row& row = GetParam();
    const CommandNameSet names = Names();
    CompletionEngine::Input input;
    input.line = QLatin1String(row.line);
    input.column = input.line.size();
    // Held as a pointer, so the names must stay alive through both calls.
    input.names = &names;
    input.controller = Controller();

    input.side = CompletionSide::Terminal();
    EXPECT_EQ(Offers(CompletionEngine::Complete(input)), row.terminal) << "Terminal";
    input.side = CompletionSide::Editor();
    // Set only after the Terminal's turn, which therefore runs without labels; this is why JP
    // alone offers labels in the Editor row and nothing in the Terminal's.
    input.labels = kLabels;
    EXPECT_EQ(Offers(CompletionEngine::Complete(input)), row.editor) << "Editor";
}

// BA has no arguments to choose from but is inserted with a blank behind it, while BG is inserted
// bare so that its axis can follow. BN also starts with B and is left out.
const QStringList kStartsWithB = {QStringLiteral("BA - d|BA |1|0"),
                                  QStringLiteral("BG - d|BG|1|0")};
// The back counts place the cursor inside the parentheses: the longer text has 57 characters and
// steps back 55, the shorter 31 and 29, so both stop right behind " (".
const QStringList kIfTemplates = {
    QStringLiteral("else statement| ()\n  'Insert Code Here\n\nELSE\n  'Insert Code "
                   "Here\n\nENDIF\n|0|55"),
    QStringLiteral("end if statement| ()\n  'Insert Code Here\n\nENDIF\n|0|29")};
const QStringList kNothing;

// The replace count follows the part being completed, not the whole line: "x=@AB" replaces the
// three characters of "@AB" and leaves "x=" alone. A name that is complete and also begins a
// longer one brings both its arguments and the longer name, as @AB and _TP show. A label typed in
// full, as in "JP #LOOP", offers nothing more.
INSTANTIATE_TEST_SUITE_P(
    Table, CompletionEngineTest,
    ::testing::Values(
        // One character: operators (kind 0 with a blank, d and o skipped), then keywords.
        Row{"B", kStartsWithB, kStartsWithB}, Row{"b", kNothing, kNothing},  // case-sensitive
        Row{"E",
            {QStringLiteral("EA - d|EA|1|0"), QStringLiteral("ELSE - d|ELSE|1|0"),
             QStringLiteral("EN - d|EN|1|0")},
            {QStringLiteral("EA - d|EA|1|0"), QStringLiteral("ELSE - d|ELSE|1|0"),
             QStringLiteral("EN - d|EN|1|0")}},
        // The Terminal's prompt is not part of the statement; the Editor has none.
        Row{":B", kStartsWithB, kNothing}, Row{"TP;B", kStartsWithB, kStartsWithB},
        // Nothing after a blank, after an empty statement, or for nothing typed.
        Row{"BG ", kNothing, kNothing}, Row{"x=1;;B", kNothing, kNothing},
        Row{";B", kNothing, kNothing}, Row{"", kNothing, kNothing}, Row{":", kNothing, kNothing},
        // Two characters: an operator's argument choices.
        Row{"BG", AxisNames("", 0, 0), AxisNames("", 0, 0)},
        Row{"SP", AxisNames("= ", 0, 1), AxisNames("= ", 1, 1)},
        Row{"PA",
            {QStringLiteral("Axis values ( ,,,)| ,,,|0|3")},
            {QStringLiteral("Axis values ( ,,,)| ,,,|0|3")}},
        Row{"VA",
            {QStringLiteral("Axis values ( ,,,)| ,,,|0|3"),
             QStringLiteral("Plane values ( ,,,)| ,,,|0|3")},
            {QStringLiteral("Axis values ( ,,,)| ,,,|0|3"),
             QStringLiteral("Plane values ( ,,,)| ,,,|0|3")}},
        Row{"HX",
            {QStringLiteral("Thread Number 0|0|0|0"), QStringLiteral("Thread Number 1|1|0|0"),
             QStringLiteral("Thread Number 2|2|0|0")},
            {QStringLiteral("Thread Number 0|0|0|0"), QStringLiteral("Thread Number 1|1|0|0"),
             QStringLiteral("Thread Number 2|2|0|0")}},
        Row{"IH",
            {QStringLiteral("Ethernet Handle A|A|0|0"), QStringLiteral("Ethernet Handle B|B|0|0")},
            {QStringLiteral("Ethernet Handle A|A|0|0"), QStringLiteral("Ethernet Handle B|B|0|0")}},
        Row{"WT", {QStringLiteral("! ( )|1")}, {QStringLiteral("! ( )|1")}},
        Row{"DA", {QStringLiteral("[]|[]|0|1")}, {QStringLiteral("[]|[]|0|1")}},
        Row{"JP", kNothing, {QStringLiteral("#LOOP| #LOOP|0|0"), QStringLiteral("#LOW| #LOW|0|0")}},
        Row{"BA", kNothing, kNothing}, Row{"XX", kNothing, kNothing},
        // Keywords: IF brings its templates.
        Row{"IF", kIfTemplates, kIfTemplates},
        Row{"#A",
            {QStringLiteral("End of function|\n  'Insert Code Here\n\nEN\n|0|25")},
            {QStringLiteral("End of function|\n  'Insert Code Here\n\nEN\n|0|25")}},
        // Three or more: functions after '@', labels after '#' (Editor), operands after '_'.
        Row{"x=@A",
            {QStringLiteral("@AB - d|@AB|2|0"), QStringLiteral("@ABS - d|@ABS|2|0"),
             QStringLiteral("@ACOS - d|@ACOS|2|0")},
            {QStringLiteral("@AB - d|@AB|2|0"), QStringLiteral("@ABS - d|@ABS|2|0"),
             QStringLiteral("@ACOS - d|@ACOS|2|0")}},
        Row{"x=@AB",
            {QStringLiteral("[]|[]|0|1"), QStringLiteral("@ABS - d|@ABS|3|0")},
            {QStringLiteral("[]|[]|0|1"), QStringLiteral("@ABS - d|@ABS|3|0")}},
        Row{"@ABC", kNothing, kNothing},
        Row{"JP #LO",
            kNothing,
            {QStringLiteral("#LOOP|#LOOP|3|0"), QStringLiteral("#LOW|#LOW|3|0")}},
        Row{"JP #LOOP", kNothing, kNothing},
        Row{"x=_T",
            {QStringLiteral("_TP - d|_TP|2|0"), QStringLiteral("_TPE - d|_TPE|2|0")},
            {QStringLiteral("_TP - d|_TP|2|0"), QStringLiteral("_TPE - d|_TPE|2|0")}},
        Row{"x=_TP", AxisNames("", 0, 0) + QStringList{QStringLiteral("_TPE - d|_TPE|3|0")},
            AxisNames("", 0, 0) + QStringList{QStringLiteral("_TPE - d|_TPE|3|0")}},
        Row{"x=_", kNothing, kNothing}));

// Only the line, the column and the side are filled in, as cutting out the statement needs no
// command names.
TEST(CompletionEngineStatement, IsTheTextBeforeTheCursorOfTheLastStatement)
{
    CompletionEngine::Input input;
    input.side = CompletionSide::Editor();
    input.line = QStringLiteral("TP;BGX;SH");
    // The text up to here is "TP;BG"; the part behind its last ";" counts, and the X after the
    // cursor is ignored.
    input.column = 5;  // behind "BG"
    EXPECT_EQ(CompletionEngine::StatementAtCursor(input), QStringLiteral("BG"));
    input.column = 100;  // beyond the line: its end
    EXPECT_EQ(CompletionEngine::StatementAtCursor(input), QStringLiteral("SH"));
    input.line = QStringLiteral("   BG");
    // The cursor stands at the end of the line, so only the leading blanks are dropped.
    input.column = 5;
    EXPECT_EQ(CompletionEngine::StatementAtCursor(input), QStringLiteral("BG"));
}

// Counts that are too high are cut to the last usable letter or number, and negative ones give no
// choices instead of failing.
TEST(CompletionEngineLimits, CountsFromTheControllerStayInsideWhatTheLettersCanName)
{
    const CommandNameSet names = Names();
    CompletionEngine::Input input;
    input.names = &names;
    input.side = CompletionSide::Terminal();
    input.controller.maxAxis = 40;
    input.controller.maxPlane = 9;
    input.controller.maxImagine = -1;
    input.controller.maxThread = 99;
    input.controller.maxEthernet = -4;

    // EA takes axes, planes and imaginary axes, so one call covers three of the limits.
    input.line = QStringLiteral("EA");
    input.column = 2;
    const QStringList axes = Offers(CompletionEngine::Complete(input));
    // With maxAxis at 40 the letters still end at H, and with maxPlane at 9 they end at T.
    EXPECT_TRUE(axes.contains(QStringLiteral("Axis H|H= |0|0")));
    EXPECT_FALSE(axes.contains(QStringLiteral("Axis I|I= |0|0")));
    EXPECT_TRUE(axes.contains(QStringLiteral("Plane T|T= |0|0")));
    EXPECT_FALSE(axes.contains(QStringLiteral("Plane U|U= |0|0")));
    EXPECT_EQ(axes.filter(QStringLiteral("Imaginary")).size(), 0);

    // The column stays at 2, which also fits HX and IH.
    input.line = QStringLiteral("HX");
    EXPECT_EQ(CompletionEngine::Complete(input).items.size(), CompletionEngine::kMaxThreadChoices);
    input.line = QStringLiteral("IH");
    EXPECT_TRUE(CompletionEngine::Complete(input).items.isEmpty());
}

// Help belongs to a command typed in full: WT names an entry, while B merely begins several.
TEST(CompletionEngineHelp, ARecognisedCommandAsksForItsHelp)
{
    const CommandNameSet names = Names();
    CompletionEngine::Input input;
    input.names = &names;
    input.side = CompletionSide::Terminal();
    input.line = QStringLiteral("WT");
    input.column = 2;
    const CompletionResult result = CompletionEngine::Complete(input);
    // Stops here on failure, since the help entry means something only when this flag is set.
    ASSERT_TRUE(result.hasHelp);
    EXPECT_EQ(result.helpEntry.helpKey, QStringLiteral("WT"));
    input.line = QStringLiteral("B");
    input.column = 1;
    EXPECT_FALSE(CompletionEngine::Complete(input).hasHelp);  // a start, not a command
}

}  // namespace
