/*
 * Builds the controls window on TRegisterForm over the Controls table with id and description grid
 * columns. It then fills the top panel with the id caption and display and a description editor.
 */
#include "register/ControlsF.h"

#include "data/DataF.h"
#include "grid/RecordNavigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vantrel::reg {

TControlsForm::TControlsForm(TVantrelData& dataModule, QWidget* parent)
    : TRegisterForm(dataModule.reg.Controls,
                    {"ControlsForm",
                     {664, 428},
                     193,
                     {registerColumn("id", 48), registerColumn("control_description", 698)}},
                    parent) {
    Label1 = newCaption("Label1", "Control ID");
    Controlsid = newIdDisplay();
    Label2 = newCaption("Label2", "Control description");
    Controlscontrol_description = newEditor<QPlainTextEdit>("control_description");

    QVBoxLayout* panel = newPanelLayout(Label1, Controlsid);
    panel->addWidget(Label2);
    // The editor takes the panel's spare height through stretch 1, but never more than 133 pixels.
    Controlscontrol_description->setMaximumHeight(133);
    panel->addWidget(Controlscontrol_description, 1);
}

} // namespace vantrel::reg
