#pragma once

#include <QMainWindow>

class QTextBrowser;

// The viewer's window: one text browser showing a page of the doc folder.
class HelpViewerWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HelpViewerWindow(QWidget* parent = nullptr);

    QString CurrentPage() const { return m_currentPage; }

public slots:
    // Shows the page file and says so on standard output (tests and scripts follow it).
    void OnShowPage(const QString& path);
    // Brings the window in front of the others, with its page as it is ("raised: " and the
    // page on standard output).
    void OnRaise();

private:
    void BringForward();

    QTextBrowser* m_browser;
    QString m_currentPage;
};
