/*
 * Turns the clicks and keys of the find and replace bar into the signals FireFind and FireReplace.
 * The public slots, the buttons and the F3 keys end in Find or Replace, which read the text fields
 * and check boxes at the moment of the request, so no search state is kept outside the widgets. A
 * find asked for while the bar is hidden opens it through OnShowSearch and emits nothing.
 */
#include "tools/program/editor/FrameSearch.h"

#include "ui_FrameSearch.h"

#include <QKeyEvent>

FrameSearch::FrameSearch(QWidget* parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::FrameSearch>())
{
    m_ui->setupUi(this);
    // The bar hides before FireClose goes out, since direct connections run in the order they were
    // made; a receiver that moves the focus then finds the bar gone.
    connect(m_ui->ToolClose, &QToolButton::clicked, this, &QWidget::hide);
    connect(m_ui->ToolClose, &QToolButton::clicked, this, &FrameSearch::FireClose);
    connect(m_ui->ToolFindNext, &QToolButton::clicked, this, qOverload<>(&FrameSearch::OnFindNext));
    connect(m_ui->EditFind, &QLineEdit::returnPressed, this, qOverload<>(&FrameSearch::OnFindNext));
    connect(m_ui->ToolFindPrev, &QToolButton::clicked, this, qOverload<>(&FrameSearch::OnFindPrev));
    connect(m_ui->ToolReplaceNext, &QToolButton::clicked, this, &FrameSearch::OnReplaceNext);
    connect(m_ui->EditReplace, &QLineEdit::returnPressed, this, &FrameSearch::OnReplaceNext);
    connect(m_ui->ToolReplacePrev, &QToolButton::clicked, this, &FrameSearch::OnReplacePrev);
    m_ui->EditFind->installEventFilter(this);
    m_ui->EditReplace->installEventFilter(this);
}

FrameSearch::~FrameSearch() = default;

void FrameSearch::OnFindNext(const QString& text)
{
    Find(text, true);
}

void FrameSearch::OnFindNext()
{
    Find(QString(), true);
}

void FrameSearch::OnFindPrev(const QString& text)
{
    Find(text, false);
}

void FrameSearch::OnFindPrev()
{
    Find(QString(), false);
}

void FrameSearch::Find(const QString& text, bool next)
{
    // isVisible() is also false while a parent window is hidden. Once the bar is visible, its own
    // field supplies the text and the argument plays no part.
    if (!isVisible()) {
        OnShowSearch(text);
        return;
    }
    emit FireFind(m_ui->EditFind->text(), next, m_ui->CheckCase->isChecked(),
                  m_ui->CheckWholeWord->isChecked());
    m_ui->EditFind->setFocus();
}

void FrameSearch::OnShowSearch(const QString& text)
{
    // An empty text keeps the previous search text, selected and ready to be typed over.
    if (!text.isEmpty()) m_ui->EditFind->setText(text);
    m_ui->EditFind->selectAll();
    show();
    setFocus();
    m_ui->EditFind->setFocus();
}

void FrameSearch::OnShowSearch()
{
    OnShowSearch(QString());
}

void FrameSearch::OnShowReplace(const QString& text)
{
    OnShowSearch(text);
    // OnShowSearch leaves the focus in the find field, so the move to the replace field has to
    // follow it.
    m_ui->EditReplace->setFocus();
    m_ui->EditReplace->selectAll();
}

void FrameSearch::OnShowReplace()
{
    OnShowReplace(QString());
}

void FrameSearch::OnReplaceNext()
{
    Replace(true);
}

void FrameSearch::OnReplacePrev()
{
    Replace(false);
}

void FrameSearch::Replace(bool next)
{
    emit FireReplace(m_ui->EditReplace->text(), m_ui->EditFind->text(), next,
                     m_ui->CheckCase->isChecked(), m_ui->CheckWholeWord->isChecked());
    m_ui->EditReplace->setFocus();
}

bool FrameSearch::HandleFindKey(const QKeyEvent* key)
{
    if (key->key() != Qt::Key_F3) return false;
    // The keypad flag is masked out so that it cannot make a plain F3 or Ctrl+F3 look like another
    // combination.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier)
        OnFindNext(QString());
    else if (modifiers == Qt::ControlModifier)
        OnFindPrev(QString());
    return true;  // F3 with other modifiers does nothing
}

void FrameSearch::keyPressEvent(QKeyEvent* event)
{
    if (!HandleFindKey(event)) QFrame::keyPressEvent(event);
}

void FrameSearch::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    m_ui->EditFind->setFocus();
}

void FrameSearch::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    QFrame::changeEvent(event);
}

bool FrameSearch::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_ui->EditFind || watched == m_ui->EditReplace) &&
        event->type() == QEvent::KeyPress) {
        // These keys are taken before the line edit sees them; returning true stops them there.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_H &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            OnShowReplace(QString());
            return true;
        }
        if (HandleFindKey(key)) return true;
    }
    return QFrame::eventFilter(watched, event);
}
