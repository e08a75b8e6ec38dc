#include "app/StartUp.h"

#include <QFont>

namespace vantrel::app {

namespace {

// The windows are laid out in pixels for Tahoma and MS Sans Serif at 8 points. Where the system lacks
// them, DejaVu Sans Condensed (fonts-dejavu-extra) has about their widths and keeps every caption inside
// its control; without it the system's default face stands in.
void substituteFonts() {
    for (const char* family : {"Tahoma", "MS Sans Serif"})
        QFont::insertSubstitution(QLatin1String(family), QStringLiteral("DejaVu Sans Condensed"));
}

} // namespace

StartUp::StartUp() {
    substituteFonts();
    MainForm = std::make_unique<TMainForm>();
    VantrelData = std::make_unique<TVantrelData>();
    // Windows of the main window: modal work on it blocks them too, and it disables them meanwhile.
    RisksForm = std::make_unique<reg::TRisksForm>(*VantrelData, MainForm.get());
    ControlsForm = std::make_unique<reg::TControlsForm>(*VantrelData, MainForm.get());
    InvolvementForm = std::make_unique<reg::TInvolvementForm>(*VantrelData, MainForm.get());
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
