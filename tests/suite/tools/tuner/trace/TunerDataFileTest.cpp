// Tuner data files: the exact bytes written, what the reader accepts and where it stops, and
// the case-sensitive extension rules.

#include "tools/tuner/trace/TunerDataFile.h"

#include "support/suite/framework/QtPrinters.h"

#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The values are picked for how six significant digits treat them: 1.953125 is cut to 1.95312,
// 1234567 turns to exponent form, 0.000012345 does so at the small end, and 10.00003 comes out as
// plain 10.
TunerDataColumns TwoSamples()
{
    TunerDataColumns columns;
    columns.time = {0.0, 1.953125};
    columns.rp = {0.0, 40.0};
    columns.tp = {-3.0, 1234567.0};
    columns.te = {3.0, -1234567.0};
    columns.tt = {0.000012345, 10.00003};
    return columns;
}

TEST(TunerDataFileTest, WritesHeaderSeparatorsGeneralNumbersAndCrLf)
{
    const QByteArray expected = "TIME, RP, TP, TE, TT\r\n"
                                "0, 0, -3, 3, 1.2345e-05\r\n"
                                "1.95312, 40, 1.23457e+06, -1.23457e+06, 10\r\n";
    EXPECT_EQ(TunerDataFile::Format(TwoSamples()), expected);
}

TEST(TunerDataFileTest, NumbersMatchPrintfGeneralFormat)
{
    // The list sits around the switches of the format: 123456 stays plain and 1234567 does not,
    // 0.0001 stays plain and 0.00001234 does not, and 999999.5 rounds up into 1e+06.
    for (double value : {0.0, 1.0, 1.953125, 2.5e-5, 999999.5, -0.5, 123456.0, 1234567.0, 0.0001,
                         0.00001234, 3.14159265, -98765.4321, 1e300}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", value);
        TunerDataColumns columns;
        columns.time = {value};
        // The other columns get one sample too, so that all five have the same length and a single
        // data line is written.
        columns.rp = columns.tp = columns.te = columns.tt = {0.0};
        // Index 0 is the header. The piece still ends in a carriage return, but only the text
        // before the first comma is compared.
        const QByteArray line = TunerDataFile::Format(columns).split('\n').at(1);
        EXPECT_EQ(line.left(line.indexOf(',')), QByteArray(expected)) << value;
    }
}

TEST(TunerDataFileTest, NoSamplesWritesTheHeaderAlone)
{
    EXPECT_EQ(TunerDataFile::Format(TunerDataColumns()), QByteArray("TIME, RP, TP, TE, TT\r\n"));
}

TEST(TunerDataFileTest, ReadsWhatItWrote)
{
    const TunerDataColumns written = TwoSamples();
    TunerDataColumns read;
    ASSERT_TRUE(TunerDataFile::Parse(TunerDataFile::Format(written), read));
    ASSERT_EQ(read.Samples(), 2);
    EXPECT_EQ(read.rp, written.rp);
    // A round trip keeps six digits, not the full value: 1.953125 comes back as 1.95312. Only the
    // rp values, 0 and 40, are short enough to be compared for equality with the originals.
    EXPECT_DOUBLE_EQ(read.time.at(1), 1.95312);
    EXPECT_DOUBLE_EQ(read.tt.at(1), 10.0);
}

// Time and torque are the first and last of the five fields, so checking these two also catches a
// line whose fields were shifted.
struct ParseCase {
    const char* name;
    QByteArray text;
    bool loads;
    QVector<double> time;
    QVector<double> tt;
};

TEST(TunerDataFileTest, ReaderAcceptsAndStopsAsTable)
{
    // The header counts only by its number of fields: "a,b,c,d,e" passes and four proper names do
    // not. A bad data line ends the reading but keeps the lines before it, so the six-field case
    // still loads samples 0 and 1. With no data line at all the load fails.
    const ParseCase cases[] = {
        {"LF alone", "TIME, RP, TP, TE, TT\n0, 1, 2, 3, 4\n5, 6, 7, 8, 9\n", true, {0, 5}, {4, 9}},
        {"last line without its end", "h,h,h,h,h\r\n1,2,3,4,5", true, {1}, {5}},
        {"blanks ignored, no number reads 0",
         "a,b,c,d,e\r\n  7 ,x, , 2.5e1 ,  -1\r\n",
         true,
         {7},
         {-1}},
        {"third data line with six fields ends the reading",
         "TIME, RP, TP, TE, TT\r\n0,1,1,1,1\r\n1,2,2,2,2\r\n2,3,3,3,3,3\r\n3,4,4,4,4\r\n",
         true,
         {0, 1},
         {1, 2}},
        {"nan and inf read as 0", "h,h,h,h,h\nnan,inf,-inf,1,-nan\n", true, {0}, {0}},
        {"an empty line ends the reading",
         "h,h,h,h,h\r\n0,0,0,0,1\r\n\r\n1,1,1,1,2\r\n",
         true,
         {0},
         {1}},
        {"header of four fields", "TIME, RP, TP, TE\r\n0,1,2,3,4\r\n", false, {}, {}},
        {"header alone", "TIME, RP, TP, TE, TT\r\n", false, {}, {}},
        {"empty file", "", false, {}, {}},
    };
    for (const ParseCase& test : cases) {
        TunerDataColumns read;
        EXPECT_EQ(TunerDataFile::Parse(test.text, read), test.loads) << test.name;
        // Checked for refused texts as well, where the columns must stay empty.
        EXPECT_EQ(read.time, test.time) << test.name;
        EXPECT_EQ(read.tt, test.tt) << test.name;
    }
}

TEST(TunerDataFileTest, ExtensionRulesAreCaseSensitive)
{
    EXPECT_EQ(TunerDataFile::SaveName(QStringLiteral("/tmp/run")), QStringLiteral("/tmp/run.tdf"));
    EXPECT_EQ(TunerDataFile::SaveName(QStringLiteral("/tmp/run.tdf")),
              QStringLiteral("/tmp/run.tdf"));
    // An upper-case ending is not recognised as the extension, so the lower-case one is added
    // after it and the name passes IsLoadableName.
    EXPECT_EQ(TunerDataFile::SaveName(QStringLiteral("/tmp/run.TDF")),
              QStringLiteral("/tmp/run.TDF.tdf"));
    EXPECT_TRUE(TunerDataFile::IsLoadableName(QStringLiteral("/tmp/run.tdf")));
    EXPECT_FALSE(TunerDataFile::IsLoadableName(QStringLiteral("/tmp/run.TDF")));
}

TEST(TunerDataFileTest, SaveAndLoadThroughAFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.tdf"));
    ASSERT_TRUE(TunerDataFile::Save(path, TwoSamples()));
    TunerDataColumns read;
    ASSERT_TRUE(TunerDataFile::Load(path, read));
    EXPECT_EQ(read.Samples(), 2);
    // Save does not create a missing folder; it reports failure.
    EXPECT_FALSE(
        TunerDataFile::Save(folder.filePath(QStringLiteral("missing/run.tdf")), TwoSamples()));
    EXPECT_FALSE(TunerDataFile::Load(folder.filePath(QStringLiteral("missing.tdf")), read));
}

}  // namespace
