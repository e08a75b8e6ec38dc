#pragma once
// The page "Project statuses in eMS" (TabSheet1) of the window's pages: the status check list FStatus,
// the connection group and the switches that connect and prepare, each control wired to its handler; the
// connection group holds the connection last used.

namespace vantrel::app {

class TMainForm;

void buildStatusPage(TMainForm& w);

} // namespace vantrel::app
