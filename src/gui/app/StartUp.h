#pragma once
// The program's six long-lived objects, created in start-up order: the main window (first, so it is the
// application's main window), the data module (which opens the code lists), the three register windows
// (hidden; windows of the main window) and the About box. Only then are the main window's grids bound to the
// data module. They live until this object goes: the windows first, in reverse order, the data module (which
// closes every dataset) last.

#include "app/AboutF.h"
#include "app/MainF.h"
#include "data/DataF.h"
#include "register/ControlsF.h"
#include "register/InvolvementF.h"
#include "register/RisksF.h"

#include <memory>

namespace vantrel::app {

struct StartUp {
    StartUp();
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

    std::unique_ptr<TVantrelData> VantrelData;
    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<reg::TRisksForm> RisksForm;
    std::unique_ptr<reg::TControlsForm> ControlsForm;
    std::unique_ptr<reg::TInvolvementForm> InvolvementForm;
    std::unique_ptr<TAboutForm> AboutForm;
};

} // namespace vantrel::app
