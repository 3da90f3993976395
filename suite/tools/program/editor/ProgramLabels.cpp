#include "tools/program/editor/ProgramLabels.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

QList<ProgramLabel> FindProgramLabels(const QTextDocument& document)
{
    // '^' is the start of the line: each line is searched on its own.
    static const QRegularExpression label(QStringLiteral("(^|;)#\\s*([A-Z]|[a-z]|[0-9]|[_]){1,7}"));
    QList<ProgramLabel> labels;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.contains(QLatin1Char('#'))) continue;
        QRegularExpressionMatchIterator matches = label.globalMatch(text);
        while (matches.hasNext())
            labels.append({matches.next().captured(0), block.blockNumber()});
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const ProgramLabel& a, const ProgramLabel& b) { return a.text < b.text; });
    return labels;
}
