// tervo-help: shows the suite's help pages. Started by the suite with one argument, the help
// request (possibly empty); later requests arrive as datagrams. When another viewer already
// holds the port, the request goes to that one and this start ends.

#include "HelpPageResolver.h"
#include "HelpRequestServer.h"
#include "HelpViewerWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Never destroyed: the program ends right after, and a destroyed application leaves the
    // platform plugin's screens behind.
    static QApplication* application = new QApplication(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString request = arguments.size() > 1 ? arguments.at(1).trimmed() : QString();

    const HelpPageResolver resolver(HelpPageResolver::DefaultDocFolder());
    HelpRequestServer server(resolver);
    if (!server.Listen()) {
        if (!request.isEmpty()) HelpRequestServer::ForwardRequest(request);
        return 0;
    }

    HelpViewerWindow window;
    QObject::connect(&server, &HelpRequestServer::FireShowPage, &window,
                     &HelpViewerWindow::OnShowPage);
    QObject::connect(&server, &HelpRequestServer::FireRaise, &window, &HelpViewerWindow::OnRaise);
    window.OnShowPage(resolver.PageFor(request));
    window.show();
    return application->exec();
}
