#pragma once
// Export: writes the staging tables as one exchange document and saves it. The tables are only read, by
// position in their own order (never a view's); the rows of a project, a person and a block are found
// through indexes built in one pass. No cursor, filter or state of a table moves, so views see nothing, and
// the building may run on another thread while no one changes the tables.

#include "prepare/Progress.h"
#include "prepare/SectionCounts.h"

#include <QDate>
#include <QString>

#include <functional>

namespace vantrel {

class StagingData;
namespace exchange {
class XMLDocument;
}

using ExportSummary = SectionCounts;

// Empties `doc` and builds the document from data's staging tables, without saving it. Throws Error.
ExportSummary buildArachneXml(const StagingData& data, exchange::XMLDocument& doc,
                              const Progress& progress = {});

// Empties `doc`, builds the document from data's staging tables, and saves it to `fileName` (atomically:
// a failure leaves any existing file as it was). The document is written as it is built, never held
// whole, and `doc` is left empty. `finishing`, when given, is asked once everything is built, before the
// file is completed and put in place: false stops the export there, as a cancel does. Throws Error.
ExportSummary exportArachneXml(const StagingData& data, exchange::XMLDocument& doc, const QString& fileName,
                               const Progress& progress = {}, const std::function<bool()>& finishing = {});

// The file name the save dialog suggests: "Arachne_Export_" and the date as yyyy-mm-dd.
QString suggestedExportFileName(const QDate& date);

inline const QString kExportSaved = QStringLiteral("Arachne XML save success!");
inline const QString kExportCanceled = QStringLiteral("Arachne XML save was canceled!");

} // namespace vantrel
