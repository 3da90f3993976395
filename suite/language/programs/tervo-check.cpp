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
// 0 when no program has a message, 1 when one has, 2 when a file cannot be read.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "client/data/catalogue/ControllerCatalogue.h"
#include "client/data/commands/CommandNameSet.h"
#include "language/checker/ProgramCheck.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitMessages = 1;
constexpr int kExitUnreadable = 2;

QString LevelWord(int level) {
  switch (level) {
    case SyntaxMessage::kRangeWarning:
      return QStringLiteral("warning");
    case SyntaxMessage::kRuleFault:
      return QStringLiteral("rule fault");
    default:
      return QStringLiteral("error");
  }
}

QString FormatMessage(const QString& file, const SyntaxMessage& message) {
  const QString column = message.column < 0 ? QStringLiteral("end") : QString::number(message.column + 1);
  return QStringLiteral("%1:%2:%3: %4: %5")
      .arg(file)
      .arg(message.line + 1)
      .arg(column, LevelWord(message.level), message.text);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Checks controller programs and prints the checker's messages."));
  parser.addHelpOption();
  const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder with codeset.xml, "
                                                                             "controller.xml and syntax.xml."),
                                      QStringLiteral("DIR"));
  const QCommandLineOption modelOption(QStringLiteral("model"), QStringLiteral("Controller model of the catalogue."),
                                       QStringLiteral("NAME"));
  parser.addOption(dataOption);
  parser.addOption(modelOption);
  parser.addPositionalArgument(QStringLiteral("PROGRAM"), QStringLiteral("Program files to check."));
  parser.process(application);
  if (parser.isSet(dataOption)) {
    qputenv("TERVO_DATA_DIR", parser.value(dataOption).toLocal8Bit());
  }
  if (parser.positionalArguments().isEmpty()) {
    parser.showHelp(kExitUnreadable);
  }

  const ControllerInfo controller =
      parser.isSet(modelOption) ? ControllerInfoByName(parser.value(modelOption)) : DefaultControllerInfo();
  CommandNameSet names;
  names.Reload(controller.codeSet);
  SyntaxChecker checker;
  checker.SetDevice(controller, names.operators, names.operands, names.functions, names.keywords, names.subroutines);
  SyntaxRuleSet rules;
  rules.SetController(controller);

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
    const SyntaxMessageList messages = CheckProgramText(text, checker, rules);
    for (const SyntaxMessage& message : messages) {
      out << FormatMessage(path, message) << '\n';
    }
    if (!messages.isEmpty() && exitCode == kExitClean) {
      exitCode = kExitMessages;
    }
  }
  return exitCode;
}
