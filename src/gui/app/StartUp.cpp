#include "app/StartUp.h"

#include <QFile>
#include <QFontDatabase>

namespace vantrel::app {

namespace {

// The windows are laid out in pixels for Tahoma and MS Sans Serif at 8 points. Where the system lacks
// them, the metric-compatible faces of the Wine font package (fonts-wine) keep every caption inside its
// control; without them the system's default face stands in.
void loadFontClones() {
    const QStringList families = QFontDatabase::families();
    for (const auto& [family, file] : {std::pair{"Tahoma", "tahoma.ttf"}, std::pair{"Tahoma", "tahomabd.ttf"},
                                       std::pair{"MS Sans Serif", "ms_sans_serif.ttf"}}) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(file);
        if (!families.contains(QLatin1String(family)) && QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
}

} // namespace

StartUp::StartUp() {
    loadFontClones();
    MainForm = std::make_unique<TMainForm>();
    VantrelData = std::make_unique<TVantrelData>();
    RisksForm = std::make_unique<reg::TRisksForm>(*VantrelData);
    ControlsForm = std::make_unique<reg::TControlsForm>(*VantrelData);
    InvolvementForm = std::make_unique<reg::TInvolvementForm>(*VantrelData);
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
