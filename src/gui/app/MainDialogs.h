#pragma once
// The main window's standard dialogs behind its replaceable functions (ask, chooseSaveFile,
// chooseOpenFile, chooseCompareFile, showInformation, confirmCloseDuringWork), each modal to the window.
// Tests replace them with answers of their own.

namespace vantrel::app {

class TMainForm;

void useStandardDialogs(TMainForm& w);

} // namespace vantrel::app
