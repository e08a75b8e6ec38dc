/*
 * Builds the risks window over the data module's Risks table. The base frame gets a 762 by 462
 * client, a 225-pixel panel and grid columns id, riskname, risk_description and
 * risk_description_long. The constructor body then adds the captions, the key display, a line
 * editor for riskname and plain-text memos for the two descriptions. The panel stacks the key row,
 * the name row and a two-column grid of the memos.
 */
#include "register/RisksF.h"

#include "data/DataF.h"
#include "grid/RecordNavigator.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vantrel::reg {

TRisksForm::TRisksForm(TVantrelData& dataModule, QWidget* parent)
    : TRegisterForm(dataModule.reg.Risks,
                    {"RisksForm",
                     {762, 462},
                     225,
                     {registerColumn("id", 33), registerColumn("riskname", 228),
                      registerColumn("risk_description", 243), registerColumn("risk_description_long", 257)}},
                    parent) {
    // The parts are made here, after the base constructor, which has already created Panel and
    // Binding.
    Label1 = newCaption("Label1", "Risk ID");
    Risksid = newIdDisplay();
    Label2 = newCaption("Label2", "Risk name");
    Risksriskname = newEditor<QLineEdit>("riskname");
    Label3 = newCaption("Label3", "Risk description");
    Risksrisk_description = newEditor<QPlainTextEdit>("risk_description");
    Label4 = newCaption("Label4", "Risk detailed description");
    Risksrisk_description_long = newEditor<QPlainTextEdit>("risk_description_long");

    QVBoxLayout* panel = newPanelLayout(Label1, Risksid);
    panel->addWidget(Label2);
    panel->addWidget(Risksriskname);
    panel->addSpacing(4);
    // Two memos side by side, 321 and 418 pixels wide at the window's first width.
    auto* memos = new QGridLayout;
    memos->setHorizontalSpacing(7);
    memos->setVerticalSpacing(0);
    memos->addWidget(Label3, 0, 0);
    memos->addWidget(Label4, 0, 1);
    memos->addWidget(Risksrisk_description, 1, 0);
    memos->addWidget(Risksrisk_description_long, 1, 1);
    // Stretch factors work as a ratio on spare width, so 1478 spare pixels split roughly into 642
    // and 836.
    memos->setColumnStretch(0, 321);
    memos->setColumnStretch(1, 418);
    // Both memos are capped at the same 137-pixel height, so their rows stay level inside the
    // fixed-height panel.
    Risksrisk_description->setMaximumHeight(137);
    Risksrisk_description_long->setMaximumHeight(137);
    // Stretch 1 gives the memo grid whatever height the panel has left after the rows above it.
    panel->addLayout(memos, 1);
}

} // namespace vantrel::reg
