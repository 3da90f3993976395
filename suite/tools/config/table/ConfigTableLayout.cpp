/*
 * Works out the shape of the table from the items and the controller's limits, and the commands
 * for the rows that are written as a whole. One array item becomes a copy per channel, with the
 * channel number worked into its key, label and templates, while the value placeholder stays in
 * place for SetCommand to fill later. The functions hold no state and depend on their arguments
 * alone.
 */
#include "tools/config/table/ConfigTableLayout.h"

#include "data/catalogue/ControllerInfo.h"

#include <QtNumeric>

namespace {

// Remote-I/O units with analog inputs group their outputs in banks of 8, the others in 16.
constexpr int kRemoteIoModelId = 0x41;
constexpr int kRemoteIoBankSize = 8;
constexpr int kBankSize = 16;

const QLatin1String kAnalogOutputs("ao");
const QLatin1String kAnalogInputs("ai");
const QLatin1String kDigitalInputs("di");
const QLatin1String kDigitalOutputs("do");
const QLatin1String kQueried("?");
const QLatin1String kAnalogRangeKey("AQ");

// A cell value read as a number; text that is not one counts as 0.
double NumberOf(const QString& value)
{
    // Null text gives 0 as well, so BuildRowCommands tests isNull first to leave such a column
    // out.
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    return ok ? number : 0.0;
}

ConfigItem ChannelCopy(const ConfigItem& item, const ControllerInfo& model, int first, int channel)
{
    const QString number = QString::number(channel);
    ConfigItem copy = item;
    // The number keeps the copies' keys apart and is what AnalogRangeChannel reads back.
    // `arrayType` stays set, so a copy passed through ExpandArrayItem would be expanded again.
    copy.key += number;
    copy.get.replace(QLatin1Char('i'), number);
    if (copy.set.contains(QLatin1Char('i'))) {
        copy.set.replace(QLatin1Char('i'), number);
    } else {
        // The channel is the command's n-th argument.
        const int value = copy.set.indexOf(QLatin1Char('v'));
        // One comma per channel goes before the value: channel 2 turns "XXv" into "XX,,v", and
        // channel 0 leaves it as it is.
        if (value >= 0) copy.set.insert(value, QString(channel, QLatin1Char(',')));
    }
    // A bank number reads apart from the label it follows.
    const QString bankPrefix = copy.text.endsWith(QLatin1Char(' ')) || copy.text.isEmpty()
                                   ? QStringLiteral("Bank ")
                                   : QStringLiteral(" Bank ");
    if (item.arrayType != kDigitalOutputs) {
        copy.text += QLatin1Char('[') + number + QLatin1Char(']');
    } else if (model.flag == kRemoteIoModelId) {
        copy.text += bankPrefix + number;
    } else {
        // Two bytes of outputs per bank, named high byte first.
        const int low = 2 * first + 2 * channel;
        copy.text +=
            bankPrefix + QString::number(low + 1) + QLatin1Char(',') + QString::number(low);
    }
    return copy;
}

}  // namespace

int ConfigColumnCount(const ConfigItem& item, const ControllerInfo& model)
{
    switch (item.kind) {
    case ConfigKindReserved:
    case ConfigKindSystem:
    case ConfigKindTitle:
    case ConfigKindBlank:
        return 1;
    case ConfigKindAxis:
        return model.maxAxis;
    case ConfigKindPlane:
        return model.maxPlane;
    case ConfigKindImaginary:
        return model.maxImagine;
    // A not-found record has no columns.
    default:
        return 0;
    }
}

QList<ConfigItem> ExpandArrayItem(const ConfigItem& item, const ControllerInfo& model,
                                  int queriedLastChannel)
{
    if (item.kind != ConfigKindSystem || item.arrayType.isEmpty()) return {item};
    int first = 0;
    int last = 0;
    if (item.arrayType == kAnalogOutputs) {
        first = model.aoStart;
        last = model.aoEnd;
    } else if (item.arrayType == kAnalogInputs) {
        first = model.aiStart;
        last = model.aiEnd;
    } else if (item.arrayType == kDigitalInputs) {
        first = model.diStart;
        last = model.diEnd;
    } else if (item.arrayType == kDigitalOutputs) {
        const int bank = model.flag == kRemoteIoModelId ? kRemoteIoBankSize : kBankSize;
        // Only full banks count: with banks of 16, 40 outputs make 40 / 16 = 2 banks, so `last` is
        // 1; fewer than 16 give -1 and no rows at all.
        last = (model.doEnd - model.doStart + 1) / bank - 1;
        if (last < 0) return {};
    } else if (item.arrayType == kQueried && !item.arrayQuery.isEmpty()) {
        last = queriedLastChannel;
    } else {
        return {item};
    }
    QList<ConfigItem> channels;
    // A range that ends before it starts, or a queried last channel below 0, gives an empty list.
    for (int channel = first; channel <= last; ++channel)
        channels.append(ChannelCopy(item, model, first, channel));
    return channels;
}

bool IsRowCommandKey(const QString& key)
{
    // These must stay the keys that BuildRowCommands handles, as another key gets an empty list
    // there.
    return key == QLatin1String("GA") || key == QLatin1String("BA") || key == QLatin1String("MO") ||
           key == QLatin1String("MT");
}

QStringList BuildRowCommands(const ConfigItem& item, const QStringList& values)
{
    QStringList commands;
    if (item.key == QLatin1String("GA") || item.key == QLatin1String("MT")) {
        for (int column = 0; column < values.size(); ++column) {
            // Null marks a column to leave out; an empty value is dropped by SetCommand.
            if (values.at(column).isNull()) continue;
            const QString command = item.SetCommand(column, values.at(column));
            if (!command.isEmpty()) commands << command;
        }
    } else if (item.key == QLatin1String("BA")) {
        // BA and MO are spelled out here and not taken from `set`, so a changed template does not
        // affect them. The values "1", "0", "1" give "BA " and then "BA AC"; with no axis chosen
        // the result is a single "BA N".
        QString axes;
        for (int column = 0; column < values.size(); ++column) {
            if (!values.at(column).isNull() && NumberOf(values.at(column)) != 0.0)
                axes += QChar(QLatin1Char('A').unicode() + column);
        }
        if (axes.isEmpty())
            commands << QStringLiteral("BA N\r");
        else
            commands << QStringLiteral("BA \r") << QStringLiteral("BA ") + axes + QLatin1Char('\r');
    } else if (item.key == QLatin1String("MO")) {
        // The bare MO has to come first, since after the SH commands it would undo them. The
        // values "0", "1", "0" give MO, SHA, SHC.
        commands << QStringLiteral("MO\r");
        for (int column = 0; column < values.size(); ++column) {
            if (!values.at(column).isNull() && NumberOf(values.at(column)) == 0.0)
                commands << QStringLiteral("SH") + QChar(QLatin1Char('A').unicode() + column) +
                                QLatin1Char('\r');
        }
    }
    return commands;
}

int AnalogRangeChannel(const QString& key)
{
    if (!key.startsWith(kAnalogRangeKey)) return -1;
    bool ok = false;
    // "AQ3" gives 3; "AQ" alone and "AQ3x" fail the conversion and give -1.
    const int channel = key.mid(kAnalogRangeKey.size()).toInt(&ok);
    return ok && channel >= 0 ? channel : -1;
}

double ControllerNumber(const QString& text, bool* ok)
{
    // `ok` is always written and must not be null. "1e999" is refused like plain text, and the
    // result is then 0, so only `ok` tells a refusal from a real 0.
    bool parsed = false;
    const double value = text.trimmed().toDouble(&parsed);
    *ok = parsed && qIsFinite(value);
    return *ok ? value : 0.0;
}
