#pragma once
// One entry of the controller language in "codeset.xml": a keyword, function, operator,
// operand or subroutine, with what the language support and the help links need.

#include <QMetaType>
#include <QString>

#include <cstdint>

// Entry types, as the readers number them.
enum CommandEntryType : int {
    CommandTypeNone = 0,
    CommandTypeKeyword = 1,
    CommandTypeFunction = 2,
    CommandTypeOperator = 3,
    CommandTypeOperand = 4,
    CommandTypeSubroutine = 5,
};

// Axis bits of an entry (letters of "append").
enum CommandAxisBit : std::uint8_t {
    CommandAxisX = 0x01,
    CommandAxisY = 0x02,
    CommandAxisW = 0x04,
};

// Mode bits of an entry (letters of "append").
enum CommandModeBit : std::uint8_t {
    CommandModeE = 0x01,
    CommandModeS = 0x02,
    CommandModeV = 0x04,
    CommandModeM = 0x08,
};

class CommandEntry
{
public:
    // The empty entry: what a lookup of an absent name returns.
    CommandEntry();
    // Stores the arguments and derives the argument class, the bits and the flags from append.
    CommandEntry(int type, const QString& key, const QString& display, const QString& description,
                 const QString& pattern, const QString& append, const QString& group,
                 const QString& operand, const QString& helpKey, const QString& refPage,
                 const QString& appendPattern, bool embedded, bool command, bool noMinimum,
                 int minimum, int maximum, const QString& rule);

    int type = CommandTypeNone;
    QString key;
    QString display;
    QString description;
    QString pattern;
    QString append;  // letters that say what may follow the command
    QString group;
    QString operand;  // key of the operand entry that describes the argument
    QString helpKey;
    QString refPage;
    int argumentClass = 0;  // derived from append
    QString appendPattern;
    bool embedded = true;
    bool command = true;
    bool bFlag = false;     // 'b' in append
    bool noMinimum = true;  // the element has no "min" attribute
    int minimum = 0;
    int maximum = 0;
    std::uint8_t axisBits = 0;  // CommandAxisBit
    std::uint8_t modeBits = 0;  // CommandModeBit
    bool zFlag = false;         // 'z' in append, or an operator without append
    QString rule;

private:
    void DeriveFromAppend();
};

Q_DECLARE_METATYPE(CommandEntry)
