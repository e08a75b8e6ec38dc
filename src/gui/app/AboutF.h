#pragma once
// The About box: program name, version, a credit line and a short description beside the program's
// picture. Fixed size, centred on the screen, shown modally by the main window; OK or Enter closes it.
// Created once at start-up and reused for every showing.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace vantrel::app {

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // Centres the box on the screen, then runs it modally until it is closed.
    int exec() override;

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* OKButton;

    void OKButtonClick();
};

} // namespace vantrel::app
