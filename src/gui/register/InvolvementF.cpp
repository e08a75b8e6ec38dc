/*
 * Builds the involvements window on TRegisterForm over the Involvement table with two grid
 * columns. It then puts the navigator on the top panel, held to the left by a trailing stretch.
 */
#include "register/InvolvementF.h"

#include "data/DataF.h"
#include "grid/RecordNavigator.h"

#include <QHBoxLayout>

namespace vantrel::reg {

TInvolvementForm::TInvolvementForm(TVantrelData& dataModule, QWidget* parent)
    : TRegisterForm(
          dataModule.reg.Involvement,
          {"InvolvementForm", {454, 305}, 41, {registerColumn("id", 30), registerColumn("name", 478)}},
          parent) {
    auto* panel = new QHBoxLayout(Panel);
    panel->setContentsMargins(8, 4, 8, 4);
    panel->addWidget(Navigator);
    panel->addStretch(1);
}

} // namespace vantrel::reg
