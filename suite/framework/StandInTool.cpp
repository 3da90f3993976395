/*
 * Builds a complete tool window in code: a File menu, a Help menu, a centred label and a status
 * bar. The constructor ties each action to a handler of the base class, so the window adds no
 * behaviour of its own there. Later changes arrive through SetConnectionInfo and SetFloating,
 * which both run the base first and then adjust what this window shows.
 */
#include "framework/StandInTool.h"

#include "framework/ToolKind.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {

// Indexed by tool kind, so the entries must stay in the order of the ToolKind values: kind 4, the
// Watch, takes watch.png.
const char* const kIcons[kToolKindCount] = {
    "Main_Term.png", "Main_Editor.png", "Main_Watch.png",           "Main_Scope.png",
    "watch.png",     "Main_Tuner.png",  "Device_Configuration.png", "sources.png"};
constexpr int kStandInWidth = 480;
constexpr int kStandInHeight = 320;

}  // namespace

StandInTool::StandInTool(int kind, QWidget* parent) : CTervoTool(parent)
{
    const QString title = ToolKindTitle(kind);
    // The object name uses the key and the window title uses the title text, which differ for kind
    // 7: "ToolSource" against "Data Source".
    setObjectName(QStringLiteral("Tool") + ToolKindKey(kind));
    setWindowTitle(title);
    // The title and key functions accept any number and answer "None", but the icon table has no
    // such entry, so an unknown kind gets no icon.
    if (kind >= 0 && kind < kToolKindCount)
        setWindowIcon(QIcon(QStringLiteral(":/icon/") + QLatin1String(kIcons[kind])));

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_actionRedock =
        AddAction(m_fileMenu, QStringLiteral("actionRedock"), QStringLiteral("&Redock"));
    // Hidden from the start; SetFloating(true) brings it into view.
    m_actionRedock->setVisible(false);
    connect(m_actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    m_fileMenu->addSeparator();
    connect(AddAction(m_fileMenu, QStringLiteral("actionExit"), QStringLiteral("E&xit")),
            &QAction::triggered, this, &CTervoTool::on_actionExit_triggered);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* help = AddAction(helpMenu, QStringLiteral("actionTervoSuiteHelp"),
                              QStringLiteral("TervoSuite &Help"));
    help->setIcon(QIcon(QStringLiteral(":/icon/Main_Help.png")));
    connect(help, &QAction::triggered, this, &CTervoTool::on_actionTervoSuiteHelp_triggered);
    connect(AddAction(helpMenu, QStringLiteral("actionProvideFeedback"),
                      QStringLiteral("Provide &Feedback")),
            &QAction::triggered, this, &CTervoTool::on_actionProvideFeedback_triggered);
    connect(AddAction(helpMenu, QStringLiteral("actionMainWebPage"), QStringLiteral("&Web Page")),
            &QAction::triggered, this, &CTervoTool::on_actionMainWebPage_triggered);
    connect(
        AddAction(helpMenu, QStringLiteral("actionEmailSupport"), QStringLiteral("&Email Support")),
        &QAction::triggered, this, &CTervoTool::on_actionEmailSupport_triggered);
    helpMenu->addSeparator();
    connect(AddAction(helpMenu, QStringLiteral("actionAbout"), QStringLiteral("&About")),
            &QAction::triggered, this, &CTervoTool::on_actionAbout_triggered);

    auto* page = new QLabel(QStringLiteral("The %1 tool is not built yet.").arg(title), this);
    page->setObjectName(QStringLiteral("LabelStandIn"));
    page->setAlignment(Qt::AlignCenter);
    setCentralWidget(page);
    // Called for its side effect: QMainWindow creates the status bar when it is first asked for.
    statusBar();
    resize(kStandInWidth, kStandInHeight);
}

QAction* StandInTool::AddAction(QMenu* menu, const QString& name, const QString& text)
{
    // The menu creates the action and owns it, so nothing here has to delete it.
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

void StandInTool::SetConnectionInfo(ConnectionStatus status)
{
    CTervoTool::SetConnectionInfo(status);
    // Asked after the base has received the new status, not before.
    SetConnected(IsClientConnected());
}

void StandInTool::SetFloating(bool floating)
{
    CTervoTool::SetFloating(floating);
    m_actionRedock->setVisible(floating);
}
