/*
 * Shows one help page at a time and reports each page change or raise on standard output before
 * coming to the front. The path kept by OnShowPage is what OnRaise reports.
 */
#include "HelpViewerWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

#include <cstdio>

namespace {
const QString kWindowTitle = QStringLiteral("TervoSuite Help");
constexpr int kInitialWidth = 760;
constexpr int kInitialHeight = 560;
}  // namespace

HelpViewerWindow::HelpViewerWindow(QWidget* parent)
    : QMainWindow(parent), m_browser(new QTextBrowser(this))
{
    setWindowTitle(kWindowTitle);
    setCentralWidget(m_browser);
    m_browser->setOpenExternalLinks(false);
    resize(kInitialWidth, kInitialHeight);
}

void HelpViewerWindow::OnShowPage(const QString& path)
{
    m_currentPage = path;
    // Relative links and images are looked up beside the page.
    m_browser->setSearchPaths({QFileInfo(path).absolutePath()});
    m_browser->setSource(QUrl::fromLocalFile(path));
    std::printf("page: %s\n", QFile::encodeName(path).constData());
    // Output to a pipe is buffered, so a reader would otherwise wait for the line.
    std::fflush(stdout);
    BringForward();
}

void HelpViewerWindow::OnRaise()
{
    std::printf("raised: %s\n", QFile::encodeName(m_currentPage).constData());
    std::fflush(stdout);
    BringForward();
}

void HelpViewerWindow::BringForward()
{
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}
