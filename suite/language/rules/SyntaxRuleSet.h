#pragma once

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include "data/catalogue/ControllerInfo.h"
#include "language/syntax/SyntaxCursor.h"
#include "language/rules/SyntaxDefine.h"
#include "language/rules/SyntaxInstruction.h"
#include "language/syntax/SyntaxMessage.h"
#include "language/syntax/SyntaxStatement.h"

// The grammar of the controller language as read from the rule file, and the checks that
// walk a statement through it. A plain value owned by its user; one thread at a time (a
// check keeps its nesting depth in the rule set).
class SyntaxRuleSet
{
public:
    // How deeply defines may nest while one statement is checked. Each bracket of an index or
    // an argument list costs two levels; a program line needs a handful, and this many stays far
    // within the stack of any thread. A deeper statement gets kTooDeeplyNested, never a crash.
    static constexpr int kMaxDefineDepth = 256;
    static const QString kTooDeeplyNested;
    // The motion state that the motion-target check hands to the data-value check.
    struct MotionState {
        bool allAxes = false;
        bool variableDesignator = false;
        int axisClass = 0;  // 0 none, 1 axes A-H, 2 planes S and T, 4 imaginary axes M and N
        int axisIndex = 0;  // slot within the class; -1 after a variable designator
    };

    // Reads "syntax.xml" from the data folder.
    SyntaxRuleSet();
    // Reads the given rule file; a missing or malformed file gives an empty rule set.
    explicit SyntaxRuleSet(const QString& path);
    static SyntaxRuleSet FromText(const QString& xml);

    // As read from the file and not changed afterwards (defines are looked up by an index).
    QList<SyntaxDefine> defines;            // file order, only pattern and set defines
    QList<SyntaxInstruction> instructions;  // file order
    ControllerInfo controller;              // limits of the motion-mask and data-value checks
    // What was wrong with the rule file when it was read, one text each: a file that could not
    // be read or parsed, and defines that name themselves before taking a token (they are kept,
    // but checking one only reports it). Empty for a sound file.
    QStringList loadFaults;

    // Sets the controller, its axis counts kept within the checker's slots.
    void SetController(const ControllerInfo& controller);

    // Checks one statement; may set its status. Returns the messages.
    SyntaxMessageList CheckStatement(SyntaxStatement& statement) const;

    void MatchInvokedInstruction(const SyntaxInstruction& instruction, SyntaxCursor& cursor) const;
    void MatchInstruction(const SyntaxInstruction& instruction, SyntaxCursor& cursor) const;
    // Returns the token the element ended on (valid while the statement is unchanged).
    const SyntaxToken& CheckLogic(const SyntaxLogic& logic, SyntaxCursor& cursor) const;
    void CheckDefine(const QString& key, SyntaxCursor& cursor) const;

    void CheckArithmetic(SyntaxCursor& cursor) const;
    void CheckMotionTarget(const SyntaxToken& command, const SyntaxLogic& element,
                           const QString& info, SyntaxCursor& cursor, MotionState& state) const;
    void CheckDataValues(const SyntaxToken& command, const SyntaxLogic& element,
                         const QString& info, SyntaxCursor& cursor, MotionState state) const;
    void CheckMotionMask(const SyntaxToken& command, SyntaxCursor& cursor) const;

    const SyntaxDefine* FindDefine(const QString& key) const;

private:
    struct EmptyTag {};
    explicit SyntaxRuleSet(EmptyTag) {}
    void LoadFile(const QString& path);
    void LoadDocument(const QDomDocument& document);
    void FindLeftRecursion();

    QHash<QString, int> defineByKey_;  // the first define of each key
    QVector<bool> leftRecursive_;      // per define position: it names itself before taking a token
    // Per instruction, the token type its first element must begin with for it to apply (-1 when
    // its shape does not say): a statement that begins otherwise is not tried against it.
    QVector<int> firstTokenTypes_;
    int FirstTokenTypeOf(const SyntaxInstruction& instruction) const;

    void CheckEnd(SyntaxCursor& cursor) const;
    bool CheckSpaceBefore(const SyntaxLogic& logic, SyntaxCursor& cursor,
                          const SyntaxToken& current) const;
    bool CheckSpaceAfter(const SyntaxLogic& logic, SyntaxCursor& cursor,
                         const SyntaxToken& current) const;
    void CheckSetElement(const SyntaxLogic& logic, SyntaxCursor& cursor) const;
    void CheckPatternDefine(const SyntaxDefine& define, SyntaxCursor& cursor) const;
    void CheckSetDefine(const SyntaxDefine& define, SyntaxCursor& cursor) const;
    bool CheckArithmeticOperand(const SyntaxToken& operand, SyntaxCursor& cursor) const;
    bool CheckValueList(const SyntaxToken& command, const SyntaxLogic& element, const QString& info,
                        SyntaxCursor& cursor, const MotionState& state) const;
    bool RunMotionStep(const SyntaxLogic& element, const SyntaxToken& command, SyntaxCursor& cursor,
                       const SyntaxInstruction& instruction, MotionState& state) const;
    void CheckDefineWithin(const QString& key, SyntaxCursor& cursor) const;

    // The nesting of one walk: CheckStatement's, or that of the outermost CheckDefine when a
    // check is called on its own. Once a walk has gone too deep, every define fails at once, so
    // the walk unwinds without trying the remaining alternatives at every level.
    struct NestingBudget {
        int depth = 0;
        bool exceeded = false;
        int openScopes = 0;
    };
    class NestingScope;
    mutable NestingBudget nesting_;  // of the walk in progress
};
