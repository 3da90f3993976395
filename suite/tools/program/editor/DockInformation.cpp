/*
 * Gathers result lines and program output in two text browsers and prepares a third for command
 * help. Result lines are trimmed and get a paragraph each, while program output is appended as it
 * comes and old paragraphs are dropped. A help request first sets the search path and style sheet
 * and then loads its page. The dock's place in the window decides the splitter's direction.
 */
#include "tools/program/editor/DockInformation.h"

#include "ui_DockInformation.h"

#include "data/TervoDataDir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

const QString kCommonHelpFolder = QStringLiteral("comref");
const QString kStyleFile = QStringLiteral("style.css");

QString DocFolder()
{
    return TervoDataDir() + QStringLiteral("/doc");
}

}  // namespace

DockInformation::DockInformation(QWidget* parent)
    : QDockWidget(parent), m_ui(std::make_unique<Ui::DockInformation>())
{
    m_ui->setupUi(this);
    m_ui->BrowserHelp->hide();
    SetUpTexts();
    // The Message page stays alive without a tab: program output still reaches it.
    m_ui->TabOutput->removeTab(1);
    connect(this, &QDockWidget::dockLocationChanged, this, &DockInformation::OnDockLocationChanged);
    connect(m_ui->BrowserOutput, &QWidget::customContextMenuRequested, this,
            &DockInformation::OnOutputRClick);
    connect(m_ui->BrowserMessage, &QWidget::customContextMenuRequested, this,
            &DockInformation::OnMessageRClick);
    // An empty folder name selects the common help, so the browser has a search path before the
    // first help request.
    LoadHelpStyle(QString());
}

DockInformation::~DockInformation() = default;

QTextBrowser* DockInformation::OutputBrowser() const
{
    return m_ui->BrowserOutput;
}

QTextBrowser* DockInformation::MessageBrowser() const
{
    return m_ui->BrowserMessage;
}

QTextBrowser* DockInformation::HelpBrowser() const
{
    return m_ui->BrowserHelp;
}

Qt::Orientation DockInformation::SplitterOrientation() const
{
    return m_ui->SplitterInfo->orientation();
}

void DockInformation::SetUpTexts()
{
    // The index is -1 for a page that is out of the tabs, so a later call skips the page the
    // constructor removed.
    const int output = m_ui->TabOutput->indexOf(m_ui->TabAppOutput);
    const int message = m_ui->TabOutput->indexOf(m_ui->TabMessage);
    if (output >= 0) m_ui->TabOutput->setTabText(output, tr("Output"));
    if (message >= 0) m_ui->TabOutput->setTabText(message, tr("Message"));
}

// Blank text adds no line but still scrolls to the end.
void DockInformation::OnOutputMessage(const QString& text)
{
    const QString line = text.trimmed();
    QTextBrowser* browser = m_ui->BrowserOutput;
    if (!line.isEmpty()) {
        // Plain text: a result line may hold '<' or '&' (a file name, a controller reply).
        QTextCursor cursor(browser->document());
        cursor.movePosition(QTextCursor::End);
        // An empty document already has one empty block; another one here would leave a blank
        // first line.
        if (!browser->document()->isEmpty()) cursor.insertBlock();
        cursor.insertText(line);
    }
    browser->moveCursor(QTextCursor::End);
    browser->ensureCursorVisible();
}

// The text brings its own line feeds, so one paragraph may arrive in several pieces. The view is
// not scrolled.
void DockInformation::OnProgramMessage(const QString& text)
{
    if (text.isEmpty()) return;
    QTextBrowser* browser = m_ui->BrowserMessage;
    QTextCursor cursor(browser->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    const int count = browser->document()->blockCount();
    // The gap between the two limits keeps trimming rare: at 5001 paragraphs the first 101 go and
    // 4900 stay, so 101 more must come before the next trim.
    if (count > kMessageTrimAbove) {
        QTextCursor start(browser->document());
        start.movePosition(QTextCursor::Start);
        start.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count - kMessageTrimTo);
        start.removeSelectedText();
    }
}

void DockInformation::LoadHelpStyle(const QString& folder)
{
    QDir device(DocFolder() + QLatin1Char('/') + folder);
    QString searchPath;
    // An empty name would lead to the doc folder itself, so it is tested apart from the folder's
    // existence.
    if (!folder.isEmpty() && device.exists()) {
        searchPath = device.absolutePath();
    } else {
        searchPath = DocFolder() + QLatin1Char('/') + kCommonHelpFolder;
    }
    // Set before the style file is opened, so the new folder holds even when it has no style file.
    m_ui->BrowserHelp->setSearchPaths({searchPath});
    QFile style(searchPath + QLatin1Char('/') + kStyleFile);
    if (!style.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = style.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    const QString sheet = QString::fromLatin1(bytes);
    if (!sheet.isEmpty()) m_ui->BrowserHelp->document()->setDefaultStyleSheet(sheet);
}

void DockInformation::OnLoadHelp(const QString& device, const QString&, const QString& reference)
{
    // Must come before setSource: a relative reference is looked up in the search path, and a
    // default style sheet works only on pages loaded after it.
    LoadHelpStyle(device);
    // An empty reference changes folder and style and leaves the shown page.
    if (!reference.isEmpty()) m_ui->BrowserHelp->setSource(QUrl(reference));
}

void DockInformation::OnDockLocationChanged(Qt::DockWidgetArea area)
{
    // At the left or right side the parts stand one above the other; in any other area they stand
    // side by side.
    const bool side = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
    m_ui->SplitterInfo->setOrientation(side ? Qt::Vertical : Qt::Horizontal);
}

void DockInformation::OnOutputRClick(const QPoint& position)
{
    ShowClearMenu(m_ui->BrowserOutput, position);
}

void DockInformation::OnMessageRClick(const QPoint& position)
{
    ShowClearMenu(m_ui->BrowserMessage, position);
}

void DockInformation::ShowClearMenu(QTextBrowser* browser, const QPoint& position)
{
    QMenu menu(this);
    QAction* clear = menu.addAction(tr("Clear All"));
    // Waits until the menu closes; a dismissed menu gives null, which differs from the action, so
    // nothing is cleared.
    if (menu.exec(browser->mapToGlobal(position)) == clear) browser->clear();
}

void DockInformation::changeEvent(QEvent* event)
{
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Runs after retranslateUi, so the tab texts set here are the ones that stay.
        SetUpTexts();
    }
}
