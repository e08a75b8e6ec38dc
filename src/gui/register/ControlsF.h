#pragma once
// The controls window: the current control's key and description on the top panel, and every control in
// the grid below, over the data module's table Controls (data source CiontrolsDS).

#include "register/RegisterForm.h"

class QPlainTextEdit;

namespace vantrel {
class TVantrelData;
}

namespace vantrel::reg {

class TControlsForm : public TRegisterForm {
    Q_OBJECT
public:
    // Created hidden; `dataModule` must outlive the window.
    explicit TControlsForm(vantrel::TVantrelData& dataModule, QWidget* parent = nullptr);

    QLabel *Label1, *Label2; // "Control ID", "Control description"
    QLabel* Controlsid;
    QPlainTextEdit* Controlscontrol_description;
};

} // namespace vantrel::reg
