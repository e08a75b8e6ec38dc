#pragma once
// What a grid shows (see GridSnapshot) on paper or in a PDF file, through Qt's print support: the grid's
// title and the day, the column captions repeated on every page, group lines and the footer in bold, amounts
// right-aligned as the screen shows them.

#include <QString>

class QPrinter;

namespace vantrel::grid {

struct GridSnapshot;

// An HTML table of the snapshot, which QTextDocument lays out over pages.
QString snapshotHtml(const GridSnapshot& snapshot);
void printSnapshot(const GridSnapshot& snapshot, QPrinter& printer);
// Throws Error naming the file when it cannot be written.
void savePdf(const GridSnapshot& snapshot, const QString& path);

} // namespace vantrel::grid
