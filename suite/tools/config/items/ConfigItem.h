#pragma once
// One configuration item, or one title or blank row of the Configuration tool's table, as our
// "utility.xml" describes it, with the command texts made from it. The tool knows no controller
// command by itself: every command it sends for an item comes from the item's templates.

#include <QString>
#include <QStringList>

class QDomElement;

// What a record is. Items carry the number of their section; rows of the table that hold no
// item are titles or blanks.
enum ConfigKind {
    ConfigKindNone = 0,
    ConfigKindReserved = 1,
    ConfigKindSystem = 2,
    ConfigKindAxis = 3,
    ConfigKindPlane = 4,
    ConfigKindImaginary = 5,
    ConfigKindTitle = 6,
    ConfigKindBlank = 7,
};

// The sections of the definition file, by number (1 reserved .. 5 imaginary).
constexpr int kFirstConfigSection = ConfigKindReserved;
constexpr int kLastConfigSection = ConfigKindImaginary;

// The element name of a section (1 "reserved" .. 5 "imaginary"); empty for any other number.
QString ConfigSectionName(int section);

// The letter that names column `column` of an axis-like section: axes count up from 'A',
// planes from 'S', imaginary axes down from 'N'. A null character for other sections.
QChar ConfigAxisLetter(int section, int column);

// A text that reads as a number that is not finite ("inf", "-INF", "nan", "1e999"): what a
// controller answering garbage may show, and never a value to write to one.
bool IsNonFiniteNumber(const QString& value);

class ConfigItem
{
public:
    // The not-found record: read-only, writable over no transport, labelled after its key.
    explicit ConfigItem(const QString& itemKey = QString());

    // Fills the record from a "cnfg" element of section `sectionNumber`.
    void Parse(int sectionNumber, const QDomElement& element);

    // The command that reads column `column`, ending in CR; empty when there is none.
    QString GetCommand(int column) const;
    // The command that writes `value` to column `column`, ending in CR; empty when nothing is
    // to be written (empty value, a value holding '?', a number that is not finite, a "GA"
    // value starting with a digit).
    QString SetCommand(int column, const QString& value) const;
    // A cleaned reply as the table shows it.
    QString DisplayValue(const QString& reply) const;
    // The set commands of every column with its value, for a backup; empty when any value
    // holds '?' or the item is not axis-like.
    QString AxisBackupText(const QStringList& values) const;

    // An item of the axis, plane or imaginary section: one value per column.
    bool IsAxisLike() const;
    // A configuration item (reserved .. imaginary), not a title, blank or not-found record.
    bool IsItem() const;

    int kind = ConfigKindNone;  // ConfigKind
    int section = 0;            // 1 reserved .. 5 imaginary
    QString key;                // the item's key, as in the file
    QString helpKey;            // key of the item's help page
    QString get;                // template of the command that reads the value
    QString set;                // template of the command that writes the value
    QString mget;               // kept from the file; never sent
    QString mset;               // kept from the file; never sent
    QString text;               // the label: row header and title of every message
    bool netEnable = false;     // may be written over Ethernet
    bool pciEnable = false;     // may be written over PCI
    bool serEnable = false;     // may be written over a serial line
    bool usbEnable = false;     // may be written over USB
    bool allowBackup = true;    // goes into backups and exports
    bool readOnly = true;       // never written
    QString replaceUser;        // user-side text of the value translation
    QString replaceDev;         // controller-side text of the value translation
    QString arrayType;          // "ao", "ai", "di", "do" or "?": one row per channel
    QString arrayQuery;         // command whose reply gives the last channel ("?" items)
    QString refCheck;           // firmware condition of the display row
};
