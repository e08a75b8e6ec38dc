#pragma once
// The window's main menu, "Program", "Tables" and "About", each item wired to its handler.

namespace vantrel::app {

class TMainForm;

void buildMainMenu(TMainForm& w);

} // namespace vantrel::app
