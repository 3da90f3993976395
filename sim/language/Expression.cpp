/*
 * Evaluates an expression by recursive descent, computing values while it reads instead of
 * building a tree. Logical, Comparison, Sum, Product, Unary and Primary call each other in this
 * order, from the loosest to the tightest rank; brackets, function arguments and array indexes
 * lead back to Logical. They share the position, the depth and the first error, and a false result
 * from one of them ends the whole evaluation. Names and operands are looked up in the command
 * context as they are met.
 */
#include "sim/language/Expression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "sim/CommandTable.h"
#include "sim/ErrorTable.h"

namespace ctlsim {

namespace {

// Angles are in degrees: @SIN[90] gives 1.
constexpr double kDegreesPerHalfTurn = 180.0;
constexpr double kHalfTurn = 3.14159265358979323846;

bool IsNameChar(char c)
{
    // The cast is needed because isalnum is undefined for negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A recursive-descent reader over one expression text.
class Parser
{
public:
    // The text is held by reference and must outlive the parser.
    Parser(CommandContext& context, const std::string& text) : context_(context), text_(text) {}

    bool Whole(double& value)
    {
        if (!Logical(value)) return false;
        SkipBlanks();
        // Text left after a complete expression is an error, as in "2 3".
        if (at_ != text_.size()) return Fail(ERROR_BAD_EXPRESSION);
        return true;
    }

    int Error() const { return error_; }

private:
    // & and |, the lowest rank, left to right.
    bool Logical(double& value)
    {
        // Counts the nesting so that deep brackets cannot exhaust the call stack. The count goes
        // back only on success, since a failure abandons the parser anyway.
        if (!Enter()) return false;
        if (!Comparison(value)) return false;
        for (;;) {
            char op = Peek();
            if (op != '&' && op != '|') break;
            ++at_;
            double right = 0;
            // The right side is read even when the left one already decides, because the position
            // must move past it. So "0 & 1/0" fails instead of giving 0.
            if (!Comparison(right)) return false;
            // Works on truth values, not on bits: "2 & 4" gives 1.
            value = op == '&' ? (value != 0 && right != 0) : (value != 0 || right != 0);
        }
        --depth_;
        return true;
    }

    bool Comparison(double& value)
    {
        if (!Sum(value)) return false;
        for (;;) {
            std::string op = ComparisonOperator();
            if (op.empty()) return true;
            double right = 0;
            if (!Sum(right)) return false;
            // The result becomes the next left side: "3>2>1" compares 1 with 1 and gives 0.
            value = Compare(op, value, right) ? 1.0 : 0.0;
        }
    }

    std::string ComparisonOperator()
    {
        char first = Peek();
        if (first != '<' && first != '>' && first != '=') return std::string();
        ++at_;
        std::string op(1, first);
        // The second character must follow at once; in "< =" the '=' would be taken as the start
        // of an operand and fail.
        if (at_ < text_.size() && (text_[at_] == '=' || (first == '<' && text_[at_] == '>')))
            op += text_[at_++];
        return op;
    }

    static bool Compare(const std::string& op, double left, double right)
    {
        if (op == "<") return left < right;
        if (op == ">") return left > right;
        if (op == "<=") return left <= right;
        if (op == ">=") return left >= right;
        if (op == "<>") return left != right;
        // Both "=" and "==" end here, and the doubles must be exactly equal.
        return left == right;
    }

    bool Sum(double& value)
    {
        if (!Product(value)) return false;
        for (;;) {
            char op = Peek();
            if (op != '+' && op != '-') return true;
            ++at_;
            double right = 0;
            if (!Product(right)) return false;
            // Working from left to right makes "5-2-1" give 2.
            value = op == '+' ? value + right : value - right;
        }
    }

    bool Product(double& value)
    {
        if (!Unary(value)) return false;
        for (;;) {
            char op = Peek();
            if (op != '*' && op != '/') return true;
            ++at_;
            double right = 0;
            if (!Unary(right)) return false;
            // Refused here, so that no infinity or NaN from a division enters the rest of the
            // calculation.
            if (op == '/' && right == 0) return Fail(ERROR_BAD_EXPRESSION);
            value = op == '*' ? value * right : value / right;
        }
    }

    bool Unary(double& value)
    {
        if (Peek() == '-') {
            ++at_;
            // Each minus sign counts as a level too, because a long row of them recurses just as
            // brackets do. The sign binds tighter than '*' and may follow an operator: "2--3"
            // gives 5.
            if (!Enter() || !Unary(value)) return false;
            --depth_;
            value = -value;
            return true;
        }
        return Primary(value);
    }

    // The first character alone decides which kind of operand follows.
    bool Primary(double& value)
    {
        char c = Peek();
        if (c == '(') {
            ++at_;
            if (!Logical(value)) return false;
            return Expect(')');
        }
        if (c == '@') return Function(value);
        if (c == '$') return Hex(value);
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return Number(value);
        if (c == '_') return Operand(value);
        if (std::isalpha(static_cast<unsigned char>(c))) return Name(value);
        return Fail(ERROR_BAD_EXPRESSION);
    }

    bool Number(double& value)
    {
        std::size_t length = 0;
        while (at_ + length < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_ + length])) ||
                text_[at_ + length] == '.'))
            ++length;
        // Only digits and points are handed over, so there are no exponents: "1e5" reads 1 and
        // then fails on the rest. "1.2.3" and a lone "." fail because strtod does not reach the
        // end.
        const std::string digits = text_.substr(at_, length);
        char* end = nullptr;
        value = std::strtod(digits.c_str(), &end);
        if (length == 0 || *end != '\0') return Fail(ERROR_BAD_EXPRESSION);
        at_ += length;
        return true;
    }

    bool Hex(double& value)
    {
        std::size_t start = ++at_;
        while (at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_])))
            ++at_;
        // Up to eight digits, read as unsigned: $FFFFFFFF gives 4294967295, not -1.
        if (at_ == start || at_ - start > 8) return Fail(ERROR_BAD_EXPRESSION);
        value = static_cast<double>(
            std::strtoul(text_.substr(start, at_ - start).c_str(), nullptr, 16));
        return true;
    }

    bool Function(double& value)
    {
        // The name is compared only after the argument has been read, so an error inside the
        // brackets is reported before an unknown function name.
        std::string name = ReadName(++at_);
        if (!Expect('[')) return false;
        double argument = 0;
        if (!Logical(argument) || !Expect(']')) return false;
        if (name == "COS")
            value = std::cos(argument * kHalfTurn / kDegreesPerHalfTurn);
        else if (name == "SIN")
            value = std::sin(argument * kHalfTurn / kDegreesPerHalfTurn);
        else if (name == "INT")
            value = std::floor(argument);
        else if (name == "ABS")
            value = std::fabs(argument);
        else
            return Fail(ERROR_BAD_EXPRESSION);
        return true;
    }

    // "_TPA", "_TP~a", "_TM": the longest registered operand name, then its axis or nothing.
    bool Operand(double& value)
    {
        std::size_t start = at_++;
        while (at_ < text_.size() && (IsNameChar(text_[at_]) || text_[at_] == '~')) {
            if (text_[at_] == '~') ++at_;
            ++at_;
        }
        std::string text = text_.substr(start, at_ - start);
        std::size_t tilde = text.find('~');
        if (tilde != std::string::npos) {
            // Everything from the '~' on must be one axis variable, so it has to come last. If ~a
            // holds 'B', "_TP~a" becomes "_TPB"; a variable holding 0 counts as an undefined name.
            char axis = ResolveAxis(context_, text.substr(tilde));
            if (!axis) return Fail(ERROR_UNDEFINED_NAME);
            text = text.substr(0, tilde) + axis;
        }
        std::string rest;
        const OperandReader* reader = context_.Table().FindOperand(text, rest);
        if (!reader || !(*reader)(context_, rest, value)) return Fail(ERROR_UNDEFINED_NAME);
        return true;
    }

    // A variable, an array element "NAME[i]" or TIME.
    bool Name(double& value)
    {
        std::string name = ReadName(at_);
        // Looks at the very next character without skipping blanks, so "NAME [1]" is read as a
        // variable and not as an element.
        if (at_ < text_.size() && text_[at_] == '[') {
            ++at_;
            double index = 0;
            if (!Logical(index) || !Expect(']')) return false;
            // Asked first, so that a missing array and a bad index give different errors.
            if (!context_.Arrays().Has(name)) return Fail(ERROR_UNDEFINED_NAME);
            // The sign is tested before the cast, which is undefined for negative indexes.
            // Fractions are cut off: 2.7 reads element 2.
            if (index < 0 || !context_.Arrays().Get(name, static_cast<std::size_t>(index), value))
                return Fail(ERROR_INDEX_OUT_OF_RANGE);
            return true;
        }
        // Variables are looked up before TIME, so a variable of that name would hide the sample
        // count.
        if (context_.Variables().Get(name, value)) return true;
        if (name == "TIME") {
            value = static_cast<double>(context_.SampleNow());
            return true;
        }
        return Fail(ERROR_UNDEFINED_NAME);
    }

    // Moves the position it is given, and returns an empty text when no name character stands
    // there.
    std::string ReadName(std::size_t& at)
    {
        std::size_t start = at;
        while (at < text_.size() && IsNameChar(text_[at]))
            ++at;
        return text_.substr(start, at - start);
    }

    bool Expect(char c)
    {
        if (Peek() != c) return Fail(ERROR_BAD_EXPRESSION);
        ++at_;
        return true;
    }

    // Blanks are skipped for good, so at_ then points at the character returned. At the end of the
    // text '\0' comes back, which no caller takes for an operator.
    char Peek()
    {
        SkipBlanks();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    void SkipBlanks()
    {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }

    bool Enter()
    {
        if (++depth_ > kMaxExpressionDepth) return Fail(ERROR_BAD_EXPRESSION);
        return true;
    }

    bool Fail(int error)
    {
        // The first error is the one closest to the cause; later failures do not replace it.
        if (!error_) error_ = error;
        return false;
    }

    CommandContext& context_;
    const std::string& text_;
    std::size_t at_ = 0;
    int depth_ = 0;
    int error_ = 0;
};

}  // namespace

bool EvaluateExpression(CommandContext& context, const std::string& text, double& value, int& error)
{
    Parser parser(context, text);
    double result = 0;
    // An overflow reaches this point without a parser error and is then reported as a bad
    // expression. The caller's value is written only on success.
    if (!parser.Whole(result) || !std::isfinite(result)) {
        error = parser.Error() ? parser.Error() : ERROR_BAD_EXPRESSION;
        return false;
    }
    value = result;
    return true;
}

char ResolveAxis(CommandContext& context, const std::string& text)
{
    if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'H') return text[0];
    // '~' takes a small letter and looks up what that variable holds now: "~b" reads entry 1. Any
    // other text gives 0, which callers must treat as no axis.
    if (text.size() == 2 && text[0] == '~' && text[1] >= 'a' && text[1] <= 'h')
        return context.State().AxisVariables[text[1] - 'a'];
    return 0;
}

}  // namespace ctlsim
