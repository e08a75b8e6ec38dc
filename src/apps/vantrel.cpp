// The window program: creates the six start-up objects, shows the main window and runs until it closes.
//   vantrel                     the program
//   vantrel --screenshot DIR    saves pictures of every page (with the eMS data of the remembered
//                               connection prepared) as PNG files in DIR, then ends

#include "Version.h"
#include "WriteSignals.h"
#include "app/Screenshots.h"
#include "app/StartUp.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv) {
    // A failed export then says why, and the staging tables keep the edits not yet exported.
    vantrel::ignoreWriteSignals();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QLatin1String(vantrel::kVersion));
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vantrel.Vantrel"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save pictures of every page to <folder> and end."),
                                        QStringLiteral("folder"));
    parser.addOption(screenshot);
    parser.process(app);

    vantrel::app::StartUp objects;
    if (parser.isSet(screenshot)) return vantrel::app::saveScreenshots(objects, parser.value(screenshot));

    // Closing the main window ends the program, whatever register windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(objects.MainForm.get(), &vantrel::app::TMainForm::closed, &app, &QCoreApplication::quit);
    objects.MainForm->show();
    return QApplication::exec();
}
