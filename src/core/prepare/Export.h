#pragma once
// Export: writes the staging tables as one exchange document and saves it. The tables are only read:
// they are walked in their own order (never a view's), and left on their last rows without filters.

#include "prepare/Progress.h"
#include "prepare/SectionCounts.h"

#include <QDate>
#include <QString>

namespace vantrel {

class TVantrelData;
namespace exchange {
class XMLDocument;
}

using ExportSummary = SectionCounts;

// Empties `doc`, builds the document from data's staging tables, and saves it to `fileName` (atomically:
// a failure leaves any existing file as it was). Throws Error.
ExportSummary exportArachneXml(TVantrelData& data, exchange::XMLDocument& doc, const QString& fileName,
                               const Progress& progress = {});

// The file name the save dialog suggests: "Arachne_Export_" and the date as yyyy-mm-dd.
QString suggestedExportFileName(const QDate& date);

inline const QString kExportSaved = QStringLiteral("Arachne XML save success!");
inline const QString kExportCanceled = QStringLiteral("Arachne XML save was canceled!");

} // namespace vantrel
