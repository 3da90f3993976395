// tervo-check: checks controller program files with the syntax checker and prints every
// message with its line and column. A test tool: it tries the checker on sample programs.
//
//   tervo-check [--data DIR] [--model NAME] PROGRAM...
//
// The command set, the controller catalogue and the rule file come from the data folder
// (DIR, else $TERVO_DATA_DIR, else the build tree's share/tervo). The controller is the
// catalogue's model NAME, else its default model. Output lines read
//   FILE:LINE:COLUMN: LEVEL: TEXT
// with lines and columns from 1 and "end" for a message at the end of a line. The exit code is
// 0 when no program has a message, 1 when one has, 2 when a file cannot be read or the data
// folder is missing or broken (then what is wrong with it goes to standard error and no program
// is checked: every line would only be reported against rules that are not there).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

#include "data/DataFileDocument.h"
#include "data/TervoDataDir.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/commands/CommandNameSet.h"
#include "language/checker/ProgramCheck.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitMessages = 1;
constexpr int kExitUnreadable = 2;

QString LevelWord(int level)
{
    switch (level) {
    case SyntaxMessage::kRangeWarning:
        return QStringLiteral("warning");
    case SyntaxMessage::kRuleFault:
        return QStringLiteral("rule fault");
    default:
        return QStringLiteral("error");
    }
}

// What the check needs from the data folder, read once.
struct CheckData {
    ControllerInfo controller;
    CommandNameSet names;
    std::optional<SyntaxRuleSet> rules;  // read once the other files serve
    QStringList problems;                // what is wrong with the folder; empty when it serves
};

// Reads the data folder and says what keeps it from serving the check: a missing folder or
// file, a file that does not parse, a model or command set it does not hold, faults of the
// rule file. The readers themselves stay silent, so each file is tried here first.
CheckData ReadCheckData(const QString& model)
{
    CheckData data;
    const QString folder = TervoDataDir();
    if (!QFileInfo(folder).isDir()) {
        data.problems.append(QStringLiteral("%1: no such folder").arg(folder));
        return data;
    }
    for (const char* file : {"controller.xml", "codeset.xml", "syntax.xml"}) {
        QString problem;
        const std::optional<QDomDocument> document =
            ReadDataFileDocument(QLatin1String(file), &problem);
        if (!document || document->documentElement().isNull()) {
            data.problems.append(problem);
        }
    }
    if (!data.problems.isEmpty()) {
        return data;
    }
    data.controller = model.isEmpty() ? DefaultControllerInfo() : ControllerInfoByName(model);
    if (data.controller.name.isEmpty()) {
        data.problems.append(
            model.isEmpty() ? QStringLiteral("controller.xml: no default controller model")
                            : QStringLiteral("controller.xml: no controller model %1").arg(model));
        return data;
    }
    data.names.Reload(data.controller.codeSet);
    if (data.names.operators.isEmpty()) {
        data.problems.append(QStringLiteral("codeset.xml: no commands in the command set %1 of %2")
                                 .arg(data.controller.codeSet, data.controller.name));
    }
    data.rules.emplace();
    data.rules->SetController(data.controller);
    for (const QString& fault : data.rules->loadFaults) {
        data.problems.append(QStringLiteral("syntax.xml: ") + fault);
    }
    if (data.rules->loadFaults.isEmpty() && data.rules->instructions.isEmpty()) {
        data.problems.append(QStringLiteral("syntax.xml: no instructions"));
    }
    return data;
}

QString FormatMessage(const QString& file, const SyntaxMessage& message)
{
    const QString column =
        message.column < 0 ? QStringLiteral("end") : QString::number(message.column + 1);
    return QStringLiteral("%1:%2:%3: %4: %5")
        .arg(file)
        .arg(message.line + 1)
        .arg(column, LevelWord(message.level), message.text);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks controller programs and prints the checker's messages."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Data folder with codeset.xml, "
                                                       "controller.xml and syntax.xml."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption modelOption(QStringLiteral("model"),
                                         QStringLiteral("Controller model of the catalogue."),
                                         QStringLiteral("NAME"));
    parser.addOption(dataOption);
    parser.addOption(modelOption);
    parser.addPositionalArgument(QStringLiteral("PROGRAM"),
                                 QStringLiteral("Program files to check."));
    parser.process(application);
    if (parser.isSet(dataOption)) {
        qputenv("TERVO_DATA_DIR", parser.value(dataOption).toLocal8Bit());
    }
    if (parser.positionalArguments().isEmpty()) {
        parser.showHelp(kExitUnreadable);
    }

    const CheckData data = ReadCheckData(parser.value(modelOption));
    if (!data.problems.isEmpty()) {
        QTextStream errors(stderr);
        errors << "tervo-check: the data folder " << TervoDataDir() << " cannot serve the check:\n";
        for (const QString& problem : data.problems) {
            errors << "  " << problem << '\n';
        }
        return kExitUnreadable;
    }
    const CommandNameSet& names = data.names;
    SyntaxChecker checker;
    checker.SetDevice(data.controller, names.operators, names.operands, names.functions,
                      names.keywords, names.subroutines);
    const SyntaxRuleSet& rules = *data.rules;

    QTextStream out(stdout);
    int exitCode = kExitClean;
    for (const QString& path : parser.positionalArguments()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "tervo-check: cannot read " << path << '\n';
            exitCode = kExitUnreadable;
            continue;
        }
        // Controller programs are bytes.
        const QString text = QString::fromLatin1(file.readAll());
        file.close();
        bool anyMessage = false;
        CheckProgramLines(text, checker, rules, [&](const SyntaxMessageList& messages) {
            for (const SyntaxMessage& message : messages) {
                out << FormatMessage(path, message) << '\n';
            }
            anyMessage = anyMessage || !messages.isEmpty();
        });
        if (anyMessage && exitCode == kExitClean) {
            exitCode = kExitMessages;
        }
    }
    return exitCode;
}
