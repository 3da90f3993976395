// A stand-in for the suite's main in the single-instance tests. The first instance prints
// "ready" and then each message it receives on a line of its own; a later instance sends each
// of its arguments as one message and exits with 0 when all were taken, 1 otherwise.

#include <QTextStream>

#include <cstdio>

#include "shell/platform/SingleApplication.h"

int main(int argc, char** argv)
{
    SingleApplication application(argc, argv, QStringLiteral("TervoSuite"));
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    if (application.isRunning()) {
        bool allTaken = true;
        for (const QString& argument : application.arguments().mid(1))
            allTaken = application.sendMessage(argument) && allTaken;
        return allTaken ? 0 : 1;
    }
    QObject::connect(&application, &SingleApplication::messageAvailable,
                     [&out](const QString& message) {
                         out << message << '\n';
                         out.flush();
                     });
    out << "ready\n";
    out.flush();
    return application.exec();
}
