#pragma once
// The Tuner's first page: the user picks one of the four tuning methods, reads its description
// beside the buttons and presses Select, which asks the window for that method's panel.

#include <QtWidgets/QWidget>

#include <memory>

class QButtonGroup;

namespace Ui {
class TunerHome;
}

class TunerHome : public QWidget
{
    Q_OBJECT

public:
    explicit TunerHome(QWidget* parent = nullptr);
    ~TunerHome() override;

    // The folder the help pages and their style sheet are read from: "doc" in the data folder,
    // or the data folder itself when it has no "doc".
    static QString HelpFolder();

signals:
    // 1 Crossover, 2 General, 3 Curve Follower, 4 Manual.
    void FireSelectTuner(int method);

protected slots:
    void on_ButtonSelect_clicked();
    void on_RadioManual_clicked();
    void on_RadioFollower_clicked();
    void on_RadioIterative_clicked();
    void on_RadioCrossover_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowHelpPage(const QString& page);
    void LoadStyleSheet();

    std::unique_ptr<Ui::TunerHome> m_ui;
    QButtonGroup* m_methods = nullptr;
};
