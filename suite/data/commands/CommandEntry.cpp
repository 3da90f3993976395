/*
 * Turns the constructor arguments of a language entry into a finished record. The constructor
 * stores them and then runs DeriveFromAppend once, which works out the argument class, axis bits,
 * mode bits and flags from the letters in append. Nothing recomputes them later, so code that
 * assigns append or type afterwards leaves the derived fields as they were.
 */
#include "data/commands/CommandEntry.h"

#include "data/commands/CommandLetters.h"

namespace {

// Letters that decide the class when no axis letter is present, in the order they are tested.
constexpr char kSingleClassLetters[] = {'n', 'i', 'j', 'k', 'l', 'q', 't', 'c', 'f', '?'};
constexpr char kAxisLetters[] = {'w', 'x', 'y'};

struct ModeLetter {
    char letter;
    std::uint8_t bit;
};
constexpr ModeLetter kModeLetters[] = {
    {'m', CommandModeM}, {'s', CommandModeS}, {'v', CommandModeV}, {'e', CommandModeE}};

// Letter case counts: 'X' in append does not match 'x'.
bool Has(const QString& text, char letter)
{
    return text.contains(QLatin1Char(letter));
}

}  // namespace

CommandEntry::CommandEntry() = default;

CommandEntry::CommandEntry(int type, const QString& key, const QString& display,
                           const QString& description, const QString& pattern,
                           const QString& append, const QString& group, const QString& operand,
                           const QString& helpKey, const QString& refPage,
                           const QString& appendPattern, bool embedded, bool command,
                           bool noMinimum, int minimum, int maximum, const QString& rule)
    : type(type), key(key), display(display), description(description), pattern(pattern),
      append(append), group(group), operand(operand), helpKey(helpKey), refPage(refPage),
      appendPattern(appendPattern), embedded(embedded), command(command), noMinimum(noMinimum),
      minimum(minimum), maximum(maximum), rule(rule)
{
    DeriveFromAppend();
}

void CommandEntry::DeriveFromAppend()
{
    argumentClass = 0;
    axisBits = 0;
    modeBits = 0;
    // An empty append leaves every derived field cleared except zFlag, which then depends on type
    // alone.
    bFlag = false;
    // An operator that takes nothing after it may stand alone.
    zFlag = type == CommandTypeOperator && append.isEmpty();
    if (append.isEmpty()) return;
    // The first matching branch wins, so 'd' beats 'o' and both beat the axis letters; "dx" gives
    // class 11 and no axis bits.
    if (Has(append, 'd')) {
        argumentClass = OperandClassOfLetter('d');
    } else if (Has(append, 'o')) {
        argumentClass = OperandClassOfLetter('o');
    } else if (Has(append, 'w') || Has(append, 'x') || Has(append, 'y')) {
        argumentClass = OperandClassOfLetter('x');
        // Axis and mode letters add up: "xyms" gives class 8, axisBits 0x01 | 0x02 = 0x03 and
        // modeBits 0x08 | 0x02 = 0x0A.
        for (const char letter : kAxisLetters) {
            if (Has(append, letter)) axisBits |= static_cast<std::uint8_t>(AxisBitOfLetter(letter));
        }
        for (const ModeLetter& mode : kModeLetters) {
            if (Has(append, mode.letter)) modeBits |= mode.bit;
        }
    } else {
        // The table's order decides, not the order in append: "in" and "ni" both give class 1.
        for (const char letter : kSingleClassLetters) {
            if (Has(append, letter)) {
                argumentClass = OperandClassOfLetter(letter);
                break;
            }
        }
    }
    bFlag = Has(append, 'b');
    if (Has(append, 'z')) zFlag = true;
}
