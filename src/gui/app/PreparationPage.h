#pragma once
// The page "Arachne data preparation" (TabSheet2) of the window's pages: the header fields (remembered
// as typed), import and export, and the empty pages of the staging tables' grids.

namespace vantrel::app {

class TMainForm;

void buildPreparationPage(TMainForm& w);

} // namespace vantrel::app
