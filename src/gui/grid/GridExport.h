#pragma once
// Files of what a grid shows (see GridSnapshot): CSV (RFC 4180: commas, quotes, CRLF, UTF-8 with a byte
// order mark so that spreadsheets read the accents) with the plain texts, and an Excel workbook whose
// cells are typed (numbers, dates, texts), amounts formatted "#,##0.00", group lines bold with their rows
// outlined under them, and the footer bold, on a sheet named after the grid. Both throw Error naming the file
// when it cannot be written, and leave any file of that name as it was.

#include <QDate>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <functional>

namespace vantrel::grid {

struct GridSnapshot;

void writeCsv(const GridSnapshot& snapshot, const QString& path);
void writeXlsx(const GridSnapshot& snapshot, const QString& path);

// A grid's title as a workbook sheet's name, which Excel limits: none of []:*?/\\ (each becomes a blank), no
// apostrophe at either end, at most 31 characters, not empty and not "History" (Excel's own).
QString sheetName(const QString& title);

// The name a save dialog offers for a file of a grid: its title and the day, "Expenses 2026-12-13.xlsx".
// Characters that file systems refuse in a name become blanks.
QString suggestedFileName(const QString& title, const QDate& day, const QString& suffix);

// Writes `path` whole or not at all: through a QSaveFile, so an existing file stays as it was until the
// new one is complete. A device, a pipe or a folder of that name is never written to or replaced. Throws
// Error naming the file.
void saveWhole(const QString& path, const std::function<void(QSaveFile&)>& write);

// For a library that writes only to a file name: a scratch file beside the target, which commit() puts
// in place through saveWhole. It is removed when this object goes, whatever happened.
class ScratchFile {
public:
    explicit ScratchFile(const QString& target);
    QString fileName() const { return file_.fileName(); }
    void commit();

private:
    QString target_;
    QTemporaryFile file_;
};

} // namespace vantrel::grid
