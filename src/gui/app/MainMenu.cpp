/*
 * Builds the menu bar with the "Program" and "Tables" menus and a top-level "About" action. Each
 * menu and action is stored in its window member and given an object name, so it can be found by
 * that name. Each action's triggered signal is connected to the window's handler.
 */
#include "app/MainMenu.h"

#include "app/MainF.h"

#include <QMenu>
#include <QMenuBar>

namespace vantrel::app {

void buildMainMenu(TMainForm& w) {
    w.menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    // With a null menu, the action goes straight onto the menu bar. Only "About" uses this.
    auto action = [&w](QMenu* menu, const char* name, const char* caption, void (TMainForm::*handler)()) {
        QAction* a =
            menu ? menu->addAction(QLatin1String(caption)) : w.menuBar()->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        // The window is the context object, so the connection ends when the window is destroyed.
        QObject::connect(a, &QAction::triggered, &w, handler);
        return a;
    };
    w.Program1 = w.menuBar()->addMenu(QStringLiteral("&Program"));
    w.Program1->setObjectName(QStringLiteral("Program1"));
    w.RegisterSettings1 =
        action(w.Program1, "RegisterSettings1", "&Register settings...", &TMainForm::RegisterSettings1Click);
    w.ArachneNamespace1 =
        action(w.Program1, "ArachneNamespace1", "Arachne &namespace...", &TMainForm::ArachneNamespace1Click);
    w.Check1 = action(w.Program1, "Check1", "&Check", &TMainForm::Check1Click);
    w.CompareWithFile1 =
        action(w.Program1, "CompareWithFile1", "Compare with a &file...", &TMainForm::CompareWithFile1Click);
    w.LastExportChanges1 = action(w.Program1, "LastExportChanges1", "Changes since the last &export",
                                  &TMainForm::LastExportChanges1Click);
    // The separator sets "Exit" apart from the other Program items.
    w.Program1->addSeparator();
    w.Exit1 = action(w.Program1, "Exit1", "E&xit", &TMainForm::Exit1Click);
    w.Tables1 = w.menuBar()->addMenu(QStringLiteral("&Tables"));
    w.Tables1->setObjectName(QStringLiteral("Tables1"));
    w.Risks1 = action(w.Tables1, "Risks1", "&Risks", &TMainForm::Risks1Click);
    w.Controls1 = action(w.Tables1, "Controls1", "&Controls", &TMainForm::Controls1Click);
    w.Involvements1 = action(w.Tables1, "Involvements1", "&Involvements", &TMainForm::Involvements1Click);
    w.About1 = action(nullptr, "About1", "&About", &TMainForm::About1Click);
}

} // namespace vantrel::app
