#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// Records every modal window that is shown (class, title, text, buttons) and answers it from
// the test's script, so no test blocks in exec(). An unscripted window is rejected and
// reported as a test failure.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Record {
        QString className;
        QString title;
        QString text;         // a message box's text, else the dialog's label texts joined by '\n'
        QStringList buttons;  // button texts without '&'
        bool scripted = false;
    };
    // Fills fields and accepts or rejects the dialog itself.
    using Callback = std::function<void(QDialog*)>;

    ModalAnswerer();
    ~ModalAnswerer() override;

    // Answers the next modal window by clicking the button with this text ('&' ignored).
    void AnswerWithButton(const QString& buttonText);
    // Answers the next modal window with a callback.
    void AnswerWith(Callback callback);

    const QList<Record>& Records() const { return m_records; }
    int PendingAnswers() const { return m_script.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ScriptedAnswer {
        QString button;
        Callback callback;
    };
    void AnswerDialog(QDialog* dialog);
    static Record Describe(QDialog* dialog);

    QList<ScriptedAnswer> m_script;
    QList<Record> m_records;
};
