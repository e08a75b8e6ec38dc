#pragma once
// The main window's status bar: the focused grid's rows ("12 of 300 rows") and selection, the rows edited
// since the tables were prepared or imported, the file last exported or imported, and the connections.

#include <QString>

class QLabel;

namespace vantrel {
class StagingData;
}

namespace vantrel::app {

class TMainForm;

// Puts the labels StatusRows ... StatusConnection into the window's status bar; the rows and the selection
// follow the grid that has the focus from then on.
void buildStatusBar(TMainForm& w);

// "3 edited rows": the rows of the staging tables edited since they were prepared or imported (those added
// since included); empty when there are none.
void showEditedCount(QLabel& label, StagingData& data);

// `what` and the file's name ("Exported: ..."), its full path in the tooltip.
void showLastFile(QLabel& label, const QString& what, const QString& fileName);

// "eMS: connected; register: not connected".
void showConnections(QLabel& label, bool emsConnected, bool registerConnected);

} // namespace vantrel::app
