#pragma once
// Pictures of the main window for the documentation: connects to the eMS database with the remembered
// connection group, prepares the Arachne data, and saves the whole window, once per page, as PNG files
// in a folder, then the About box. Messages go to stderr instead of boxes.

#include <QString>

namespace vantrel::app {

struct StartUp;

// Returns 0 when every picture was saved; a failure is printed to stderr and gives 1.
int saveScreenshots(StartUp& objects, const QString& folder);

} // namespace vantrel::app
