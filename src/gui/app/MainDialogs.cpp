/*
 * Installs Qt message boxes and file dialogs, each modal to the main window, as the window's
 * replaceable dialog functions, so every handler that asks, informs or picks a file goes through
 * what is assigned here. Each lambda captures the window by reference and is stored in the
 * window's own members, so none outlives it. A test can assign its own functions afterwards.
 */
#include "app/MainDialogs.h"

#include "app/MainF.h"
#include "prepare/Export.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace vantrel::app {

void useStandardDialogs(TMainForm& w) {
    const QString arachneFiles = QStringLiteral("Arachne XML (*.xml)");
    w.ask = [&w](const QString& text, QMessageBox::StandardButtons buttons) {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, buttons, &w);
        // The first line is the message, the rest the explanation.
        box.setText(text.section(QLatin1Char('\n'), 0, 0));
        box.setInformativeText(text.section(QLatin1Char('\n'), 1));
        // Enter picks Cancel when Cancel is one of the buttons, otherwise No, so a stray Enter
        // never agrees to replace or lose anything.
        box.setDefaultButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No);
        const int pressed = box.exec();
        // Any result other than these four buttons is reported as Cancel, so a caller that tests
        // for Yes treats it as a refusal.
        return pressed == QMessageBox::Yes || pressed == QMessageBox::No || pressed == QMessageBox::Cancel ||
                       pressed == QMessageBox::Ok
                   ? static_cast<QMessageBox::StandardButton>(pressed)
                   : QMessageBox::Cancel;
    };
    w.chooseSaveFile = [&w, arachneFiles] {
        QFileDialog dialog(&w, QStringLiteral("Save Arachne XML to file"), QDir::currentPath(), arachneFiles);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        // The suggested name comes from today's date, read each time the dialog opens.
        dialog.selectFile(suggestedExportFileName(QDate::currentDate()));
        // Empty on cancel, which is the value the export handler tests for before it stops.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    w.chooseOpenFile = [&w, arachneFiles] {
        return QFileDialog::getOpenFileName(&w, QString(), QDir::currentPath(), arachneFiles);
    };
    w.chooseCompareFile = [&w, arachneFiles] {
        return QFileDialog::getOpenFileName(&w, QStringLiteral("Compare the tables with a file"),
                                            QDir::currentPath(), arachneFiles);
    };
    w.showInformation = [&w](const QString& text) {
        QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                        &w);
        // The detail texts are read from the window while the box is built, so inform() sets them
        // before calling this and clears them afterwards.
        box.setInformativeText(w.informationDetail());
        box.setDetailedText(w.informationDetails());
        box.exec();
    };
    w.confirmCloseDuringWork = [&w] {
        return QMessageBox::question(
                   &w, QCoreApplication::applicationName(),
                   QStringLiteral("Work is still running. Cancel it and close the window?")) ==
               QMessageBox::Yes;
    };
}

} // namespace vantrel::app
