#pragma once
// The involvements window: a navigator on the top panel and every involvement in the grid below, over the
// data module's table Involvement (data source InvolvementDS).

#include "register/RegisterForm.h"

namespace vantrel {
class TVantrelData;
}

namespace vantrel::reg {

class TInvolvementForm : public TRegisterForm {
    Q_OBJECT
public:
    // Created hidden; `dataModule` must outlive the window.
    explicit TInvolvementForm(vantrel::TVantrelData& dataModule, QWidget* parent = nullptr);
};

} // namespace vantrel::reg
