#include "app/StartUp.h"

namespace vantrel::app {

StartUp::StartUp() {
    MainForm = std::make_unique<TMainForm>();
    VantrelData = std::make_unique<TVantrelData>();
    RisksForm = std::make_unique<TRisksForm>();
    ControlsForm = std::make_unique<TControlsForm>();
    InvolvementForm = std::make_unique<TInvolvementForm>();
    AboutForm = std::make_unique<TAboutForm>();

    MainForm->bindData(*VantrelData);
    MainForm->setWindows(RisksForm.get(), ControlsForm.get(), InvolvementForm.get(), AboutForm.get());
}

StartUp::~StartUp() {
    AboutForm.reset();
    InvolvementForm.reset();
    ControlsForm.reset();
    RisksForm.reset();
    MainForm.reset();
    VantrelData.reset();
}

} // namespace vantrel::app
