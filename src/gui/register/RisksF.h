#pragma once
// The risks window: the current risk's key, name and two descriptions on the top panel, and every risk in
// the grid below, over the data module's table Risks (data source RisksDS).

#include "register/RegisterForm.h"

class QLineEdit;
class QPlainTextEdit;

namespace vantrel {
class TVantrelData;
}

namespace vantrel::reg {

class TRisksForm : public TRegisterForm {
    Q_OBJECT
public:
    // Created hidden; `dataModule` must outlive the window.
    explicit TRisksForm(vantrel::TVantrelData& dataModule, QWidget* parent = nullptr);

    // "Risk ID", "Risk name", "Risk description", "Risk detailed description"
    QLabel *Label1, *Label2, *Label3, *Label4;
    QLabel* Risksid;
    QLineEdit* Risksriskname;
    QPlainTextEdit *Risksrisk_description, *Risksrisk_description_long;
};

} // namespace vantrel::reg
