#pragma once
// Files of what a grid shows (see GridSnapshot): CSV (RFC 4180: commas, quotes, CRLF, UTF-8 with a byte
// order mark so that spreadsheets read the accents) with the plain texts, and an Excel workbook whose
// cells are typed (numbers, dates, texts), amounts formatted "#,##0.00", group lines bold with their rows
// outlined under them, and the footer bold. Both throw Error naming the file when it cannot be written.

#include <QString>

namespace vantrel::grid {

struct GridSnapshot;

void writeCsv(const GridSnapshot& snapshot, const QString& path);
void writeXlsx(const GridSnapshot& snapshot, const QString& path);

} // namespace vantrel::grid
