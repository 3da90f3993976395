#pragma once

#include <QFrame>

#include <memory>

namespace Ui {
class FrameSearch;
}

// The Editor's one-line find and replace bar: turns its buttons and keys into requests for the
// current document; it searches nothing itself.
class FrameSearch : public QFrame
{
    Q_OBJECT

public:
    explicit FrameSearch(QWidget* parent = nullptr);
    ~FrameSearch() override;

signals:
    void FireFind(QString text, bool next, bool caseSensitive, bool wholeWord);
    void FireReplace(QString replacement, QString text, bool next, bool caseSensitive,
                     bool wholeWord);
    void FireClose();

public slots:
    // While the bar is hidden a find only shows it, with the given text.
    void OnFindNext(const QString& text);
    void OnFindNext();
    void OnFindPrev(const QString& text);
    void OnFindPrev();
    void OnShowSearch(const QString& text);
    void OnShowSearch();
    void OnShowReplace(const QString& text);
    void OnShowReplace();

protected slots:
    void OnReplaceNext();
    void OnReplacePrev();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Find(const QString& text, bool next);
    void Replace(bool next);
    // F3 and Ctrl+F3; true when handled.
    bool HandleFindKey(const QKeyEvent* key);

    std::unique_ptr<Ui::FrameSearch> m_ui;
};
