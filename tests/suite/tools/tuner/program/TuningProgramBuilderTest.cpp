// The tuning-program builder: the compiled-in templates byte for byte, the lines it builds from a
// file, and the placeholders with their number formats.

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "tools/tuner/program/TunerAdvanceSetting.h"
#include "tools/tuner/program/TuningProgramBuilder.h"

namespace {

// Pins down the tuning programs at three stages. The compiled-in templates are read as Qt
// resources and compared by size, line ends and first line. Names between backslashes are then
// replaced by values from two parameter records, each in its number format. Last, a file on disk
// is turned into lines closed by carriage returns, and the template builders are checked for the
// same line form.
struct TemplateCase {
    const char* Name;
    int Bytes;
    bool EndsWithLineEnd;
    int BlankLines;
    const char* FirstLine;
};

const TemplateCase kTemplates[] = {
    {"Crossover", 1161, false, 1, "#CROSS"},
    {"Autocrossover", 1405, true, 1, "#ACROSS"},
    {"Iterative", 1879, false, 1, "#ITER"},
    {"Curve", 2378, true, 2, "#CURVE"},
    {"StepResponse", 227, false, 1, "~a=\"\\Axis\\\""},
    {"SineResponse", 328, true, 1, "rad = \\SineAmp\\ / 2"},
    {"ProfileResponse", 317, false, 1, "~a=\"\\Axis\\\""},
};

QByteArray ResourceBytes(const char* name)
{
    // Building once registers the library's resources.
    TuningProgramBuilder::BuildStepResponse({}, {});
    QFile file(QStringLiteral(":/tuner/%1.vxr").arg(QLatin1String(name)));
    // A resource that cannot be opened gives an empty array, which the size check then reports,
    // since no template has size 0.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TuningProgramBuilder, TemplatesAreTheirExactBytes)
{
    for (const TemplateCase& row : kTemplates) {
        // Adds the template's name to a failure in this pass, as the checks themselves are the
        // same for each row.
        SCOPED_TRACE(row.Name);
        const QByteArray bytes = ResourceBytes(row.Name);
        EXPECT_EQ(bytes.size(), row.Bytes);
        EXPECT_EQ(bytes.endsWith("\r\n"), row.EndsWithLineEnd);
        EXPECT_FALSE(bytes.contains('\t'));
        EXPECT_FALSE(bytes.contains(" \r\n"));
        EXPECT_FALSE(bytes.endsWith(' '));
        // CR LF only: no CR or LF alone.
        EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        const QList<QByteArray> lines = bytes.split('\n');
        // Splitting at LF leaves the CR on the line, so the expected text needs one too.
        EXPECT_EQ(lines.first(), QByteArray(row.FirstLine) + '\r');
        EXPECT_EQ(bytes.count("\r\n\r\n"), row.BlankLines);
        // One blank line right before "#clean".
        EXPECT_TRUE(bytes.contains("\r\n\r\n#clean\r\n"));
    }
}

TEST(TuningProgramBuilder, PlaceholdersTakeTheirFormats)
{
    TuningProgramParameters parameters;
    TunerProfileSetting profile;
    parameters.Axis = QStringLiteral("B");
    // The product is 188.4955..., and numbers are written with six significant digits, hence
    // 188.496.
    parameters.SysResponse = 30 * 2 * 3.14159265;
    parameters.PulseM = 5.0;
    parameters.KpInc = 0.25;
    parameters.KdMax = 4095.0;
    // Too large for six digits, so it turns into 1.23457e+06; the 0.00001 below becomes 1e-05 in
    // the same format.
    parameters.KiMax = 1234567;
    parameters.KiMin = 0.00001;
    parameters.PulseD = -12;
    profile.Distance = -40;
    // StepAmp is unsigned: -1 wraps to 4294967295 and must be printed so, while Distance and
    // PulseD keep their minus sign.
    profile.StepAmp = static_cast<quint32>(-1);
    // The last row holds names that must not be replaced. Foo is unknown and axis differs from
    // Axis in case; both stay in the text together with their backslashes.
    const struct {
        const char* Text;
        const char* Expected;
    } rows[] = {
        {"CF=\\SysResponse\\", "CF=188.496"},
        {"V=\\PulseM\\", "V=5"},
        {"RP=\\KpInc\\", "RP=0.25"},
        {"JP#TESTKI,D>\\KdMax\\", "JP#TESTKI,D>4095"},
        {"x=\\KiMax\\;y=\\KiMin\\", "x=1.23457e+06;y=1e-05"},
        {"T=\\PulseD\\", "T=-12"},
        {"PR~a=\\ProfDist\\;IP~a=\\StepAmp\\", "PR~a=-40;IP~a=4294967295"},
        {"~a=\"\\Axis\\\";VM\\Axis\\N", "~a=\"B\";VMBN"},
        {"\\Foo\\ \\axis\\", "\\Foo\\ \\axis\\"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TuningProgramBuilder::SubstitutePlaceholders(QLatin1String(row.Text), parameters,
                                                               profile),
                  QLatin1String(row.Expected))
            << row.Text;
}

TEST(TuningProgramBuilder, FilesBecomeLinesEndedByCarriageReturns)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("user.prg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A NUL cuts its line: "here" never arrives.
    file.write(QByteArray("KI~a=0\r\nIP\\Axis\\=1\nMG \"cut") + '\0' + QByteArray("here\r\nEN"));
    // Closing flushes the buffered bytes, so the builder finds the whole file when it opens the
    // path itself.
    file.close();
    TuningProgramParameters parameters;
    parameters.Axis = QStringLiteral("C");
    // A line loses its CR but keeps its LF, and then gets a CR at its end, which gives "\n\r". The
    // line cut at the NUL has lost its LF as well and ends in "\r" alone, as does the last line,
    // which never had one.
    EXPECT_EQ(TuningProgramBuilder::BuildFromFile(path, parameters, {}),
              QStringLiteral("KI~a=0\n\rIPC=1\n\rMG \"cut\rEN\r"));
    // A file that does not exist gives an empty string, with no carriage return added.
    EXPECT_EQ(TuningProgramBuilder::BuildFromFile(folder.filePath(QStringLiteral("none")),
                                                  parameters, {}),
              QString());
    TunerProfileSetting profile;
    // BuildXQProgram takes its file from the profile record, not from an argument.
    profile.XQFile = path;
    EXPECT_TRUE(TuningProgramBuilder::BuildXQProgram(parameters, profile)
                    .startsWith(QStringLiteral("KI~a=0")));
    // The last template line gets its carriage return although the file has no line end.
    EXPECT_TRUE(TuningProgramBuilder::BuildStepResponse(parameters, {})
                    .endsWith(QStringLiteral("DA spa\n\rEN\r")));
    EXPECT_TRUE(TuningProgramBuilder::BuildCrossover(parameters, {})
                    .startsWith(QStringLiteral("#CROSS\n\r")));
}

TEST(TuningProgramBuilder, RecordsStartAtTheirDefaults)
{
    // A default record must be usable as it is: other tests pass {} for the parameters or the
    // profile and rely on these values.
    const TuningProgramParameters parameters;
    EXPECT_EQ(parameters.Axis, QStringLiteral("A"));
    EXPECT_EQ(parameters.SysResponse, 0);
    EXPECT_EQ(parameters.CurvFreq, 0);
    const TunerProfileSetting profile;
    EXPECT_EQ(profile.ProfileType, 1);
    EXPECT_EQ(profile.StepAmp, 40u);
    EXPECT_EQ(profile.StepTime, 300u);
    EXPECT_EQ(profile.SinAmp, 500u);
    EXPECT_EQ(profile.SinFreq, 20u);
    EXPECT_EQ(profile.SinCycle, 10u);
    // Distance is signed, unlike the neighbouring speed and rates, so it is compared without the u
    // suffix.
    EXPECT_EQ(profile.Distance, 40);
    EXPECT_EQ(profile.Speed, 25600u);
    EXPECT_EQ(profile.AC, 256000u);
    EXPECT_EQ(profile.DC, 256000u);
    EXPECT_EQ(profile.Wait, 20u);
    EXPECT_EQ(profile.RCRate, 1);
    EXPECT_EQ(profile.TimeTotal, 200.0);
    EXPECT_EQ(profile.RecordInterval, 1.0);
    EXPECT_EQ(profile.RecordCount, 10);
    EXPECT_FALSE(profile.CustomTuner);
    EXPECT_TRUE(profile.XQFile.isEmpty() && profile.XQLabel.isEmpty() &&
                profile.CustomFile.isEmpty());
    const TunerAdvanceSetting advance;
    EXPECT_EQ(advance.TM, 0);
    EXPECT_EQ(advance.FN, 0u);
    EXPECT_FALSE(advance.CeramicAvailable || advance.CeramicEnabled || advance.CTAvailable);
}

}  // namespace
