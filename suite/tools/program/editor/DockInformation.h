#pragma once

#include <QDockWidget>
#include <QPoint>
#include <QString>

#include <memory>

class QTextBrowser;

namespace Ui {
class DockInformation;
}

// The Editor's Information dock: the Output page collects one line per result of the window's
// operations (saves, transfers, the project build). It also keeps a Message page for program
// output, out of the page tabs, and a hidden command-help browser.
class DockInformation : public QDockWidget
{
    Q_OBJECT

public:
    // The Message page keeps its last kMessageTrimTo paragraphs once it holds more than
    // kMessageTrimAbove.
    static constexpr int kMessageTrimAbove = 5000;
    static constexpr int kMessageTrimTo = 4900;

    explicit DockInformation(QWidget* parent = nullptr);
    ~DockInformation() override;

    // The help browser's search path and style sheet: "doc/<folder>" of the data folder when it
    // exists, else "doc/comref". A missing or empty style file keeps the style sheet as it was.
    void LoadHelpStyle(const QString& folder);

    QTextBrowser* OutputBrowser() const;
    QTextBrowser* MessageBrowser() const;
    QTextBrowser* HelpBrowser() const;
    Qt::Orientation SplitterOrientation() const;

public slots:
    void OnOutputMessage(const QString& text);
    void OnProgramMessage(const QString& text);
    void OnLoadHelp(const QString& device, const QString& key, const QString& reference);

protected slots:
    void OnDockLocationChanged(Qt::DockWidgetArea area);
    void OnOutputRClick(const QPoint& position);
    void OnMessageRClick(const QPoint& position);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowClearMenu(QTextBrowser* browser, const QPoint& position);
    void SetUpTexts();

    std::unique_ptr<Ui::DockInformation> m_ui;
};
