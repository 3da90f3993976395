#include "tools/tuner/trace/TunerDataFile.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

#include <charconv>
#include <cmath>

const char TunerDataFile::kHeader[] = "TIME, RP, TP, TE, TT";
const char TunerDataFile::kExtension[] = ".tdf";

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kSeparator[] = ", ";

// printf's "%g" with precision 6 in the C form, whatever the user's locale (to_chars rounds
// as printf does, ties included).
QByteArray Number(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return QByteArray(text, static_cast<int>(end.ptr - text));
}

// "nan" and "inf" are no numbers a run records; kept, they would wreck the trace's scale.
double Field(const QByteArray& field)
{
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// The lines of text without their ends (CR LF or LF); a last line without its end counts.
QList<QByteArray> Lines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    return lines;
}

}  // namespace

QByteArray TunerDataFile::Format(const TunerDataColumns& columns)
{
    QByteArray text(kHeader);
    text += kLineEnd;
    const int count = columns.Samples();
    text.reserve(text.size() + count * 48);
    for (int i = 0; i < count; ++i) {
        text += Number(columns.time.at(i));
        for (const QVector<double>* column : {&columns.rp, &columns.tp, &columns.te, &columns.tt}) {
            text += kSeparator;
            text += Number(column->at(i));
        }
        text += kLineEnd;
    }
    return text;
}

bool TunerDataFile::Parse(const QByteArray& text, TunerDataColumns& columns)
{
    columns = TunerDataColumns();
    const QList<QByteArray> lines = Lines(text);
    if (lines.isEmpty() || lines.first().split(',').size() != kFields) return false;
    TunerDataColumns read;
    for (int index = 1; index < lines.size(); ++index) {
        const QList<QByteArray> fields = lines.at(index).split(',');
        if (fields.size() != kFields) break;
        read.time.append(Field(fields.at(0)));
        read.rp.append(Field(fields.at(1)));
        read.tp.append(Field(fields.at(2)));
        read.te.append(Field(fields.at(3)));
        read.tt.append(Field(fields.at(4)));
    }
    if (read.Samples() == 0) return false;
    columns = std::move(read);
    return true;
}

bool TunerDataFile::Save(const QString& path, const TunerDataColumns& columns)
{
    // Written whole or not at all: a failed save leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(Format(columns));
    return file.commit();
}

bool TunerDataFile::Load(const QString& path, TunerDataColumns& columns)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return Parse(file.readAll(), columns);
}

QString TunerDataFile::SaveName(const QString& chosen)
{
    const QString extension = QLatin1String(kExtension);
    return chosen.endsWith(extension, Qt::CaseSensitive) ? chosen : chosen + extension;
}

bool TunerDataFile::IsLoadableName(const QString& path)
{
    return path.endsWith(QLatin1String(kExtension), Qt::CaseSensitive);
}
