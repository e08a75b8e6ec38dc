#pragma once
// The grids of the main window, declared in one table: each grid's name (its objectName, cxGrid1 ...
// cxGrid7, by which tools and tests find it), the page it fills, what it shows (grid/GridDeclaration.h) and
// the title of its detail level. The window builds one DataGrid per entry, in the table's order.

#include "grid/GridDeclaration.h"

#include <vector>

class QWidget;

namespace vantrel {
class TVantrelData;
namespace ems {
class EmsSource;
}
} // namespace vantrel

namespace vantrel::app {

class TMainForm;

struct MainGrid {
    const char* name;
    QWidget* TMainForm::*page;
    grid::GridDeclaration declaration;
    const char* detailTitle = nullptr; // the master takes its page's caption
};

// The grids over the staging tables of `data` and the eMS datasets of `ems`, which must outlive them.
std::vector<MainGrid> mainGrids(TVantrelData& data, ems::EmsSource& ems);

} // namespace vantrel::app
