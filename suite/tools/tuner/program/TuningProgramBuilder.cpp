/*
 * Turns a program template into text for the controller in two passes. The first reads the file as
 * raw bytes and rebuilds its line ends; the second swaps each backslash-framed name for a value
 * from the two records. The named builders only choose a path, a compiled-in resource or the
 * profile's own file, and all go through BuildFromFile, so a user's file gets the same treatment
 * as a template. Nothing is kept between calls except the one-time registration of the resources.
 */
#include "tools/tuner/program/TuningProgramBuilder.h"

#include <QtCore/QFile>
#include <QtCore/QVector>

namespace {

// Six significant digits, the shorter of fixed and exponent notation.
QString G6(double value)
{
    // QString::number ignores the desktop's locale, so the decimal sign is '.' everywhere. 0.5
    // gives "0.5" and 1234567 gives "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString Signed(qint32 value)
{
    return QString::number(value);
}

QString Unsigned(quint32 value)
{
    return QString::number(value);
}

// Name is the bare word without its backslashes. It is a plain pointer, so it must point at text
// that outlives the list, as a string literal does.
struct Placeholder {
    const char* Name;
    QString Value;
};

}  // namespace

// The static library's resources must be registered by hand, once (outside any namespace).
static void RegisterTemplates()
{
    // The initialiser of a static local runs on the first call only, so every later call just
    // passes over it.
    static const bool registered = [] {
        Q_INIT_RESOURCE(TunerTemplates);
        return true;
    }();
    Q_UNUSED(registered);
}

// An empty result can mean an unreadable file or an empty one; callers treat both as "no program".
QString TuningProgramBuilder::BuildFromFile(const QString& path, TuningProgramParameters parameters,
                                            TunerProfileSetting profile)
{
    // Has to come before the open, because a ":/" path is found only once its resources are
    // registered.
    RegisterTemplates();
    QFile file(path);
    // Opened without the Text flag, so CR and LF arrive unchanged on every platform and the loop
    // below can treat them itself.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.readAll();
    // Lines end at LF (a CR LF pair counts as one LF); each keeps its LF, takes its bytes up to a
    // NUL as Latin-1, and gets a carriage return.
    QString text;
    int start = 0;
    // Example: the bytes "MO", CR, LF, "EN" become "MO", LF, CR, "EN", CR. The last line gets its
    // CR even without an LF.
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        const bool hasLineFeed = end >= 0;
        if (!hasLineFeed) end = bytes.size();
        int contentEnd = end;
        // Drops one CR, and only directly before an LF. A CR elsewhere in the line stays in the
        // text.
        if (hasLineFeed && contentEnd > start && bytes.at(contentEnd - 1) == '\r') --contentEnd;
        QByteArray line = bytes.mid(start, contentEnd - start);
        if (hasLineFeed) line += '\n';
        const int nul = line.indexOf('\0');
        // The cut comes after the LF was put back, so a line holding a NUL loses its LF too and
        // ends in the CR alone.
        if (nul >= 0) line.truncate(nul);
        text += QString::fromLatin1(line) + QLatin1Char('\r');
        // Steps over the LF. A file that ends in an LF leaves start equal to the size, so no extra
        // empty line is added.
        start = end + 1;
    }
    return SubstitutePlaceholders(text, parameters, profile);
}

QString TuningProgramBuilder::SubstitutePlaceholders(const QString& program,
                                                     TuningProgramParameters parameters,
                                                     TunerProfileSetting profile)
{
    // The names are a contract with the templates: a renamed entry leaves its placeholder unfilled
    // in the program. Some differ from the field they take, such as "SineAmp" from SinAmp and
    // "ProfAcc" from AC.
    const QVector<Placeholder> placeholders = {
        {"Axis", parameters.Axis},
        {"KpMin", G6(parameters.KpMin)},
        {"KpMax", G6(parameters.KpMax)},
        {"KpInc", G6(parameters.KpInc)},
        {"KdMin", G6(parameters.KdMin)},
        {"KdMax", G6(parameters.KdMax)},
        {"KdInc", G6(parameters.KdInc)},
        {"KiMin", G6(parameters.KiMin)},
        {"KiMax", G6(parameters.KiMax)},
        {"KiInc", G6(parameters.KiInc)},
        {"SysResponse", G6(parameters.SysResponse)},
        {"PulseM", G6(parameters.PulseM)},
        {"PulseD", Signed(parameters.PulseD)},
        {"IterAcDc", Signed(parameters.IterAcDc)},
        {"IterSpeed", Signed(parameters.IterSpeed)},
        {"IterDist", Signed(parameters.IterDist)},
        {"CurvMag", Signed(parameters.CurvMag)},
        {"CurvFreq", Signed(parameters.CurvFreq)},
        {"StepAmp", Unsigned(profile.StepAmp)},
        {"StepTime", Unsigned(profile.StepTime)},
        {"SineAmp", Unsigned(profile.SinAmp)},
        {"SineCycle", Unsigned(profile.SinCycle)},
        {"SineFreq", Unsigned(profile.SinFreq)},
        {"ProfAcc", Unsigned(profile.AC)},
        {"ProfDec", Unsigned(profile.DC)},
        {"ProfSpeed", Unsigned(profile.Speed)},
        {"ProfDist", Signed(profile.Distance)},
        {"ProfWait", Unsigned(profile.Wait)},
    };
    QString text = program;
    for (const Placeholder& placeholder : placeholders) {
        // Both backslashes belong to the key and vanish with it: with Axis "A", "SH\Axis\" becomes
        // "SHA". A name that is not in the list stays in the text as it stands.
        const QString key = QLatin1Char('\\') + QLatin1String(placeholder.Name) + QLatin1Char('\\');
        text.replace(key, placeholder.Value, Qt::CaseSensitive);
    }
    return text;
}

QString TuningProgramBuilder::BuildCrossover(TuningProgramParameters parameters,
                                             TunerProfileSetting profile)
{
    return BuildFromFile(QStringLiteral(":/tuner/Crossover.vxr"), parameters, profile);
}

QString TuningProgramBuilder::BuildAutocrossover(TuningProgramParameters parameters,
                                                 TunerProfileSetting profile)
{
    return BuildFromFile(QStringLiteral(":/tuner/Autocrossover.vxr"), parameters, profile);
}

QString TuningProgramBuilder::BuildIterative(TuningProgramParameters parameters,
                                             TunerProfileSetting profile)
{
    return BuildFromFile(QStringLiteral(":/tuner/Iterative.vxr"), parameters, profile);
}

QString TuningProgramBuilder::BuildCurve(TuningProgramParameters parameters,
                                         TunerProfileSetting profile)
{
    return BuildFromFile(QStringLiteral(":/tuner/Curve.vxr"), parameters, profile);
}

QString TuningProgramBuilder::BuildStepResponse(TuningProgramParameters parameters,
                                                TunerProfileSetting profile)
{
    return BuildFromFile(QStringLiteral(":/tuner/StepResponse.vxr"), parameters, profile);
}

QString TuningProgramBuilder::BuildProfileResponse(TuningProgramParameters parameters,
                                                   TunerProfileSetting profile)
{
    return BuildFromFile(QStringLiteral(":/tuner/ProfileResponse.vxr"), parameters, profile);
}

QString TuningProgramBuilder::BuildSineResponse(TuningProgramParameters parameters,
                                                TunerProfileSetting profile)
{
    return BuildFromFile(QStringLiteral(":/tuner/SineResponse.vxr"), parameters, profile);
}

QString TuningProgramBuilder::BuildXQProgram(TuningProgramParameters parameters,
                                             TunerProfileSetting profile)
{
    // The path comes from the profile, not from the resources. An empty path cannot be opened and
    // so gives empty text.
    return BuildFromFile(profile.XQFile, parameters, profile);
}
