/*
 * Moves one axis's servo filter parameters between the controller and a TunerAdvanceSetting
 * record, driven by two tables that pair each command code with a record field and a text format.
 * Read queries TM, then the basic table, then on request the ceramic table, and fills the record
 * from the replies. Write compares the wanted values with that record and sends only those that
 * differ, so the record should hold the last values read. Apart from TM and the ceramic switch,
 * Write leaves the record as it was, and a later Read brings it up to date.
 */
#include "tools/tuner/TunerFilterExchange.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "tools/tuner/run/TunerReplies.h"

#include <QMessageBox>
#include <cmath>

namespace {

// How a parameter travels: its controller code, its field in the record, how it is written
// and how its reply is read.
struct Parameter {
    enum Kind {
        Real,       // fixed point with `decimals`; reply read as a real number
        Truncated,  // written as a whole number, fraction dropped; reply read as a real number
        Unsigned,   // decimal integer; reply read as an unsigned integer
        Signed      // decimal integer; reply read as a signed integer
    };
    const char* code;
    Kind kind;
    int decimals;
    // Exactly one of the three member pointers is set in each entry; the helpers test them for
    // null to find the field, so an entry with none or the wrong one would dereference null.
    double TunerAdvanceSetting::*real;
    qint32 TunerAdvanceSetting::*integer;
    quint32 TunerAdvanceSetting::*unsignedInteger;
};

constexpr Parameter RealParameter(const char* code, int decimals,
                                  double TunerAdvanceSetting::*field)
{
    return {code, Parameter::Real, decimals, field, nullptr, nullptr};
}

// Read takes the real field of every entry here without looking at its kind, so a parameter with
// an integer field cannot go in this table.
const Parameter kBasic[] = {
    RealParameter("KP", 3, &TunerAdvanceSetting::KP),
    RealParameter("KD", 3, &TunerAdvanceSetting::KD),
    RealParameter("KI", 3, &TunerAdvanceSetting::KI),
    RealParameter("IL", 4, &TunerAdvanceSetting::IL),
    RealParameter("TL", 4, &TunerAdvanceSetting::TL),
    RealParameter("TK", 4, &TunerAdvanceSetting::TK),
    RealParameter("NF", 1, &TunerAdvanceSetting::NF),
    RealParameter("NB", 1, &TunerAdvanceSetting::NB),
    RealParameter("NZ", 4, &TunerAdvanceSetting::NZ),
    RealParameter("PL", 3, &TunerAdvanceSetting::PL),
    RealParameter("IT", 4, &TunerAdvanceSetting::IT),
    RealParameter("FA", 2, &TunerAdvanceSetting::FA),
    {"FV", Parameter::Truncated, 0, &TunerAdvanceSetting::FV, nullptr, nullptr},
};

const Parameter kCeramic[] = {
    RealParameter("ZP", 3, &TunerAdvanceSetting::ZP),
    RealParameter("ZN", 3, &TunerAdvanceSetting::ZN),
    {"DS", Parameter::Unsigned, 0, nullptr, &TunerAdvanceSetting::DS, nullptr},
    {"DB", Parameter::Unsigned, 0, nullptr, &TunerAdvanceSetting::DB, nullptr},
    {"CP", Parameter::Unsigned, 0, nullptr, &TunerAdvanceSetting::CP, nullptr},
    {"CT", Parameter::Unsigned, 0, nullptr, &TunerAdvanceSetting::CT, nullptr},
    {"FC", Parameter::Signed, 0, nullptr, &TunerAdvanceSetting::FC, nullptr},
    {"FN", Parameter::Unsigned, 0, nullptr, nullptr, &TunerAdvanceSetting::FN},
    RealParameter("K1", 3, &TunerAdvanceSetting::K1),
    RealParameter("K2", 3, &TunerAdvanceSetting::K2),
    RealParameter("K3", 3, &TunerAdvanceSetting::K3),
};

// Compares the text, since equal string literals need not share one address.
bool IsCT(const Parameter& parameter)
{
    return qstrcmp(parameter.code, "CT") == 0;
}

void Store(const Parameter& parameter, const QByteArray& reply, TunerAdvanceSetting& record)
{
    switch (parameter.kind) {
    case Parameter::Real:
    case Parameter::Truncated:
        record.*parameter.real = ReplyToDouble(reply);
        break;
    case Parameter::Unsigned:
        // DS, DB, CP and CT are parsed as unsigned but kept in signed fields. ValueText casts them
        // back, so a reply of 4294967295 is held as -1 and written as 4294967295 again.
        if (parameter.unsignedInteger)
            record.*parameter.unsignedInteger = ReplyToUInt(reply);
        else
            record.*parameter.integer = static_cast<qint32>(ReplyToUInt(reply));
        break;
    case Parameter::Signed:
        record.*parameter.integer = ReplyToInt(reply);
        break;
    }
}

// Compares the stored values exactly, not their formatted text: a KP of 6.0004 against 6.0 counts
// as changed although both are written as 6.000. A NaN on either side also counts as changed.
bool Differs(const Parameter& parameter, const TunerAdvanceSetting& wanted,
             const TunerAdvanceSetting& record)
{
    if (parameter.real) {
        const double a = wanted.*parameter.real;
        const double b = record.*parameter.real;
        return std::isnan(a) || std::isnan(b) || a != b;
    }
    if (parameter.unsignedInteger)
        return wanted.*parameter.unsignedInteger != record.*parameter.unsignedInteger;
    return wanted.*parameter.integer != record.*parameter.integer;
}

// The value as the controller takes it, in the C form whatever the user's locale.
QByteArray ValueText(const Parameter& parameter, const TunerAdvanceSetting& wanted)
{
    switch (parameter.kind) {
    case Parameter::Real:
        return QByteArray::number(wanted.*parameter.real, 'f', parameter.decimals);
    case Parameter::Truncated: {
        const double value = std::trunc(wanted.*parameter.real);
        // Casting NaN, infinity or an out-of-range double to an integer is undefined, so
        // non-finite values become 0 first. Truncation goes toward zero: 12.9 gives 12 and -12.9
        // gives -12.
        return QByteArray::number(std::isfinite(value) ? static_cast<qint64>(value) : 0);
    }
    case Parameter::Unsigned:
        if (parameter.unsignedInteger) return QByteArray::number(wanted.*parameter.unsignedInteger);
        return QByteArray::number(static_cast<quint32>(wanted.*parameter.integer));
    case Parameter::Signed:
        return QByteArray::number(wanted.*parameter.integer);
    }
    return QByteArray();
}

bool Failed(TervoError result, const QByteArray& reply)
{
    // A command can be transferred without error and still be refused, so the reply is searched
    // for '?' as well.
    return result < 0 || reply.contains('?');
}

QByteArray Query(const char* code, const QByteArray& axis)
{
    // Code KP on axis A gives MG_KPA and a carriage return.
    return QByteArrayLiteral("MG_") + code + axis + '\r';
}

}  // namespace

bool TunerFilterExchange::Read(CTervoClient& client, const QString& axis, bool ceramic,
                               TunerAdvanceSetting& record, QWidget* boxParent)
{
    const QByteArray letter = axis.toLatin1();
    // The field is assigned only after a good reply, so a failed query leaves its old value in
    // place.
    const auto readOrReport = [&](const QByteArray& command, double& field) {
        QByteArray reply;
        const TervoError result =
            client.SendCommand(command, reply, CTervoClient::MODE_NORMAL, kServerWaitMs);
        if (Failed(result, reply)) {
            // A '?' is the controller's refusal, not the "Operation successful" of result 0.
            const TervoError shown = result < 0 ? result : CTervoClient::kErrorControllerRefused;
            QMessageBox::critical(
                boxParent, QStringLiteral("Command: ") + QString::fromLatin1(command.trimmed()),
                ErrorWithReply(shown, reply), QMessageBox::Ok);
            return false;
        }
        field = ReplyToDouble(reply);
        return true;
    };
    if (!readOrReport(QByteArrayLiteral("MG_TM\r"), record.TM)) return false;
    for (const Parameter& parameter : kBasic) {
        // The first failure ends the read after its message box; fields read before it keep their
        // new values.
        if (!readOrReport(Query(parameter.code, letter), record.*parameter.real)) return false;
    }
    if (!ceramic) return true;
    for (const Parameter& parameter : kCeramic) {
        // Read and Write both honour this flag, and nothing here sets it back to true.
        if (IsCT(parameter) && !record.CTAvailable) continue;
        QByteArray reply;
        const TervoError result = client.SendCommand(Query(parameter.code, letter), reply,
                                                     CTervoClient::MODE_NORMAL, kServerWaitMs);
        if (IsCT(parameter) && Failed(result, reply)) {
            // A controller without the parameter: it is neither read nor written again.
            record.CTAvailable = false;
            continue;
        }
        Store(parameter, reply, record);
    }
    return true;
}

void TunerFilterExchange::Write(CTervoClient& client, const QString& axis,
                                const TunerAdvanceSetting& wanted, TunerAdvanceSetting& record)
{
    const QByteArray letter = axis.toLatin1();
    const auto send = [&client](const QByteArray& command) {
        QByteArray reply;
        client.SendCommand(command, reply, CTervoClient::MODE_NORMAL, kServerWaitMs);
    };
    const auto writeIfChanged = [&](const Parameter& parameter) {
        if (Differs(parameter, wanted, record))
            send(QByteArray(parameter.code) + letter + '=' + ValueText(parameter, wanted) + '\r');
    };
    // TM is kept out of the tables because its command carries no axis letter, which the table
    // loops would add.
    const Parameter tm = RealParameter("TM", 3, &TunerAdvanceSetting::TM);
    if (Differs(tm, wanted, record)) {
        send(QByteArrayLiteral("TM") + ValueText(tm, wanted) + '\r');
        record.TM = wanted.TM;
    }
    for (const Parameter& parameter : kBasic)
        writeIfChanged(parameter);
    // Taken over before the test below, so switching ceramic off in the wanted values already
    // stops the ceramic writes of this call. Whether ceramic is available comes from the record,
    // not from the wanted values.
    record.CeramicEnabled = wanted.CeramicEnabled;
    if (!record.CeramicAvailable || !record.CeramicEnabled) return;
    for (const Parameter& parameter : kCeramic) {
        if (IsCT(parameter) && !record.CTAvailable) continue;
        writeIfChanged(parameter);
    }
}
