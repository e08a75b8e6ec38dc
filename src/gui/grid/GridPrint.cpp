/*
 * Lays out a grid snapshot as HTML and prints it through QTextDocument. snapshotHtml alone decides
 * the look, and both printSnapshot and savePdf go through it. savePdf points a PDF printer at a
 * scratch file and commits that file only after checking that something was written.
 */
#include "grid/GridPrint.h"

#include "Error.h"
#include "grid/GridExport.h"
#include "grid/GridSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QTextDocument>

namespace vantrel::grid {

QString snapshotHtml(const GridSnapshot& snapshot) {
    // The title and the day are HTML-escaped, and the day is written in the locale's long date
    // format.
    QString html = QStringLiteral("<html><body><h3>%1</h3><p>%2</p>"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">"
                                  "<thead><tr>")
                       .arg(snapshot.title.toHtmlEscaped(),
                            QLocale().toString(snapshot.day, QLocale::LongFormat).toHtmlEscaped());
    for (const GridSnapshot::Column& c : snapshot.columns)
        html += QStringLiteral("<th bgcolor=\"#e0e0e0\">%1</th>").arg(c.caption.toHtmlEscaped());
    html += QStringLiteral("</tr></thead>");
    for (const GridSnapshot::Line& line : snapshot.lines) {
        // Every line that is not a data line, such as a group line or the footer, is printed in
        // bold.
        const bool bold = line.kind != GridSnapshot::Line::Data;
        html += QStringLiteral("<tr>");
        // A line without cells, such as a group heading, spans all columns. It is indented by
        // three non-breaking spaces per level, so level 2 gives six.
        if (line.cells.isEmpty()) {
            html += QStringLiteral("<td colspan=\"%1\" bgcolor=\"#f0f0f0\"><b>%2%3</b></td>")
                        .arg(snapshot.columns.size())
                        .arg(QStringLiteral("&nbsp;&nbsp;&nbsp;").repeated(line.level),
                             line.text.toHtmlEscaped());
        }
        for (qsizetype c = 0; c < line.cells.size(); ++c) {
            QString text = line.cells[c].shown.toHtmlEscaped();
            if (bold) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
            // Cells are paired with snapshot.columns by position. Right-aligned columns keep their
            // alignment on paper.
            html += snapshot.columns[c].rightAligned ? QStringLiteral("<td align=\"right\">")
                                                     : QStringLiteral("<td>");
            html += text + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table></body></html>");
}

void printSnapshot(const GridSnapshot& snapshot, QPrinter& printer) {
    QTextDocument document;
    document.setHtml(snapshotHtml(snapshot));
    document.print(&printer);
}

void savePdf(const GridSnapshot& snapshot, const QString& path) {
    ScratchFile part(path); // the printer writes to a file name
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part.fileName());
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(snapshot.title);
    printSnapshot(snapshot, printer);
    // An empty or missing output file has size 0 and counts as a failed write. The message names
    // the target path, not the scratch file.
    if (QFileInfo(part.fileName()).size() == 0)
        throw Error(
            QObject::tr("Cannot write the file %1.\nCheck that the folder exists and can be written to.")
                .arg(QDir::toNativeSeparators(path)));
    // This line is reached only after the size check, so a failed print throws before the file is
    // committed.
    part.commit();
}

} // namespace vantrel::grid
