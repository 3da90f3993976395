#pragma once
// Tuner data files (".tdf"): the four traces as text, one sample a line,
//   TIME, RP, TP, TE, TT
//   0, 1200, 1187, 13, 0.25
// numbers in printf's "%g" form (6 significant digits, '.' as decimal point), fields joined by
// ", ", lines ending in CR LF as on the controllers' home platform; nothing after the last
// sample. The reader also takes LF alone, ignores blanks around a number, reads a field that is
// no number as 0 and stops at the first line without exactly five fields.
#include <QByteArray>
#include <QString>
#include <QVector>

struct TunerDataColumns {
    QVector<double> time;
    QVector<double> rp;
    QVector<double> tp;
    QVector<double> te;
    QVector<double> tt;

    int Samples() const { return time.size(); }
};

class TunerDataFile
{
public:
    static constexpr int kFields = 5;
    static const char kHeader[];
    static const char kExtension[];

    // The file's text; the columns must have one length (the caller checks).
    static QByteArray Format(const TunerDataColumns& columns);
    // The columns of a file's text. False, with nothing read, when the header does not have
    // five fields or no data line follows it.
    static bool Parse(const QByteArray& text, TunerDataColumns& columns);

    // Writes the file, replacing it; false when it cannot be written.
    static bool Save(const QString& path, const TunerDataColumns& columns);
    // Reads the file; false when it cannot be read or holds no samples.
    static bool Load(const QString& path, TunerDataColumns& columns);

    // The name a save dialog's answer is written to: ".tdf" is added unless the name ends in
    // it (exactly so: "run.TDF" becomes "run.TDF.tdf").
    static QString SaveName(const QString& chosen);
    // Only names ending in ".tdf" (exactly so) are loaded.
    static bool IsLoadableName(const QString& path);
};
