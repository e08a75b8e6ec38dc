#pragma once
// Remembers how the user left a window: its size, position and maximised state, the current page of each
// of its page controls and the positions of its splitters. Kept in QSettings under
// "window/<window's objectName>/", the parts by their object names (a splitter by the names of the
// widgets above it). A saved position that no screen shows any more is not restored.
//
// restoreWindow() before the window is first shown, saveWindow() when it closes.

class QWidget;

namespace vantrel::app {

void restoreWindow(QWidget* window);
void saveWindow(const QWidget* window);

} // namespace vantrel::app
