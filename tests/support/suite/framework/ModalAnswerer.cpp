/*
 * Watches the whole application for modal dialogs and answers them from a queue filled in advance.
 * The event filter notices a dialog being shown and defers the work to a timer; AnswerDialog then
 * records the window and uses up the oldest answer. Answers are matched by order alone, not by
 * title or class, so they must be scripted in the order the windows will appear.
 */
#include "support/suite/framework/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Button texts mark their shortcut key with an ampersand, so "&Yes" compares as "Yes". Every
// ampersand goes, including a doubled one that stands for itself.
QString PlainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

}  // namespace

ModalAnswerer::ModalAnswerer()
{
    qApp->installEventFilter(this);
}

ModalAnswerer::~ModalAnswerer()
{
    qApp->removeEventFilter(this);
    // Leftover answers mean that an expected window never came, which is reported as a failure.
    EXPECT_TRUE(m_script.isEmpty()) << m_script.size() << " scripted answer(s) were never used";
}

void ModalAnswerer::AnswerWithButton(const QString& buttonText)
{
    m_script.append({buttonText, nullptr});
}

void ModalAnswerer::AnswerWith(Callback callback)
{
    m_script.append({QString(), std::move(callback)});
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && dialog->isModal()) {
            // Answer once exec() runs its own event loop.
            QPointer<QDialog> guarded(dialog);
            // The dialog may be deleted or closed before the timer fires. The guarded pointer and
            // the visibility test then leave the script untouched, and having this object as
            // context cancels the call if the answerer goes first.
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded != nullptr && guarded->isVisible()) AnswerDialog(guarded);
            });
        }
    }
    // The base class returns false, so the event still reaches the dialog.
    return QObject::eventFilter(watched, event);
}

ModalAnswerer::Record ModalAnswerer::Describe(QDialog* dialog)
{
    Record record;
    record.className = QLatin1String(dialog->metaObject()->className());
    record.title = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        record.text = box->text();
    } else {
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts.append(label->text());
        record.text = texts.join(QLatin1Char('\n'));
    }
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        record.buttons.append(PlainText(button->text()));
    return record;
}

void ModalAnswerer::AnswerDialog(QDialog* dialog)
{
    Record record = Describe(dialog);
    record.scripted = !m_script.isEmpty();
    // Recorded before any answer is given, so unscripted windows are listed too.
    m_records.append(record);
    if (m_script.isEmpty()) {
        ADD_FAILURE() << "unscripted modal window " << record.className.toStdString() << " \""
                      << record.title.toStdString() << "\": " << record.text.toStdString();
        dialog->reject();
        return;
    }
    // Taken from the queue before it is used: a click or callback may open another modal window,
    // which must find the next answer at the front.
    const ScriptedAnswer answer = m_script.takeFirst();
    if (answer.callback) {
        answer.callback(dialog);
        return;
    }
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (PlainText(button->text()) == answer.button) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "modal window \"" << record.title.toStdString() << "\" has no button \""
                  << answer.button.toStdString() << "\"";
    // Without this the dialog would stay open and its exec() would not return.
    dialog->reject();
}
