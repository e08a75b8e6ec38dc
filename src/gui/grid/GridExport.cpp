/*
 * Turns a GridSnapshot into a CSV file or an xlsx workbook, both ending in saveWhole so the target
 * is replaced only by a complete file. The CSV text is built in memory, the caption line first,
 * then one line per snapshot line. libxlsxwriter writes only to a file name, so the workbook goes
 * to a ScratchFile beside the target, which commit() then copies into the target through a
 * QSaveFile. sheetName and suggestedFileName clean a title through blanked.
 */
#include "grid/GridExport.h"

#include "Error.h"
#include "grid/GridSnapshot.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace vantrel::grid {

namespace {

QString csvField(const QString& text) {
    // Quoted only when holding a comma, quote, CR or LF; each quote inside is doubled, so a"b,c
    // becomes "a""b,c".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString cannotWrite(const QString& path, const QString& reason) {
    return QObject::tr("Cannot write the file %1.\n%2").arg(QDir::toNativeSeparators(path), reason);
}

// Every character of `forbidden` (and every control character) in `text` as a blank, runs of blanks
// made one, none at either end.
QString blanked(const QString& text, QStringView forbidden) {
    // simplified also makes each run of whitespace one blank and trims the ends: "a:*b " with ":*"
    // forbidden gives "a b".
    QString out = text;
    for (QChar& c : out)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return out.simplified();
}

} // namespace

QString sheetName(const QString& title) {
    constexpr qsizetype excelLimit = 31;
    static const QRegularExpression apostrophesAtEnds(QStringLiteral("^[' ]+|[' ]+$"));
    QString name = blanked(title, u"[]:*?/\\");
    // When the 31st character is the first half of a surrogate pair only 30 are kept, so no lone
    // half remains.
    if (name.size() > excelLimit) // never half of a character
        name.truncate(name.at(excelLimit - 1).isHighSurrogate() ? excelLimit - 1 : excelLimit);
    // Apostrophes and blanks are stripped after truncation, so a cut that ends at an apostrophe
    // loses it too.
    name.remove(apostrophesAtEnds);
    if (name.isEmpty()) return QStringLiteral("Sheet1");
    // "History" in any letter case gets " 1" appended.
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0) name += QStringLiteral(" 1");
    return name;
}

QString suggestedFileName(const QString& title, const QDate& day, const QString& suffix) {
    QString name = blanked(title, u"<>:\"/\\|?*");
    // Each dot is removed with the blanks after it: ". .x" becomes ".x", then "x".
    while (name.startsWith(QLatin1Char('.')))
        name = name.mid(1).trimmed(); // a leading dot hides the file
    // An empty title gives only the ISO day and the suffix.
    if (!name.isEmpty()) name += QLatin1Char(' ');
    return name + day.toString(Qt::ISODate) + QLatin1Char('.') + suffix;
}

void saveWhole(const QString& path, const std::function<void(QSaveFile&)>& write) {
    const QFileInfo target(path);
    // An existing target that is not a regular file is refused before anything is opened.
    if (target.exists() && !target.isFile())
        throw Error(cannotWrite(path, QObject::tr("It exists and is not a regular file.")));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Error(cannotWrite(path, file.errorString()));
    // If write throws, the QSaveFile is never committed and its destructor discards the partial
    // file, leaving the target as it was.
    write(file);
    if (!file.commit()) throw Error(cannotWrite(path, file.errorString()));
}

// The XXXXXX template makes a unique name in the target's folder; opening creates the file and
// closing lets the library open it by name.
ScratchFile::ScratchFile(const QString& target) : target_(target), file_(target + QStringLiteral(".XXXXXX")) {
    if (!file_.open()) throw Error(cannotWrite(target_, file_.errorString()));
    file_.close();
}

void ScratchFile::commit() {
    // Reopened to read what the library wrote, then copied into the target in pieces of 1 MiB.
    if (!file_.open()) throw Error(cannotWrite(target_, file_.errorString()));
    saveWhole(target_, [&](QSaveFile& out) {
        while (!file_.atEnd())
            out.write(file_.read(1 << 20));
    });
}

void writeCsv(const GridSnapshot& snapshot, const QString& path) {
    QStringList lines;
    QStringList captions;
    for (const GridSnapshot::Column& c : snapshot.columns)
        captions.append(csvField(c.caption));
    lines.append(captions.join(QLatin1Char(',')));
    for (const GridSnapshot::Line& line : snapshot.lines) {
        QStringList fields;
        // A line without cells puts its text in the first field and pads with empty fields, so it
        // has as many fields as the caption line.
        if (line.cells.isEmpty()) {
            fields.append(csvField(line.text));
            while (fields.size() < snapshot.columns.size())
                fields.append(QString());
        }
        for (const GridSnapshot::Cell& cell : line.cells)
            fields.append(csvField(cell.plain));
        lines.append(fields.join(QLatin1Char(',')));
    }
    saveWhole(path, [&](QSaveFile& file) {
        // UTF-8 byte order mark first, then CRLF-separated lines with a CRLF after the last one
        // too.
        file.write("\xEF\xBB\xBF");
        file.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    });
}

void writeXlsx(const GridSnapshot& snapshot, const QString& path) {
    ScratchFile part(path); // the library writes to a file name
    const QByteArray partName = QFile::encodeName(part.fileName());
    lxw_workbook* book = workbook_new(partName.constData());
    if (!book) throw Error(cannotWrite(path, QObject::tr("The folder cannot be written to.")));
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(snapshot.title).toUtf8().constData());
    // Each format is created once here and shared by every cell written with it.
    auto format = [book](bool bold, const char* numbers) {
        lxw_format* f = workbook_add_format(book);
        if (bold) format_set_bold(f);
        if (numbers) format_set_num_format(f, numbers);
        return f;
    };
    lxw_format* boldText = format(true, nullptr);
    lxw_format* amount = format(false, "#,##0.00");
    lxw_format* boldAmount = format(true, "#,##0.00");
    lxw_format* date = format(false, "yyyy-mm-dd");
    lxw_format* dateTime = format(false, "yyyy-mm-dd hh:mm:ss");

    for (qsizetype c = 0; c < snapshot.columns.size(); ++c) {
        const GridSnapshot::Column& column = snapshot.columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_write_string(sheet, 0, col, column.caption.toUtf8().constData(), boldText);
        // Pixels to Excel's character units at about 7 pixels each, at least 8: a 140-pixel column
        // becomes 20.
        worksheet_set_column(sheet, col, col, std::max(8.0, column.width / 7.0), nullptr);
    }
    // Keeps the caption row in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 1;
    for (const GridSnapshot::Line& line : snapshot.lines) {
        // Every line not of kind Data is written bold.
        const bool bold = line.kind != GridSnapshot::Line::Data;
        if (line.level > 0) {
            lxw_row_col_options outline{};
            // Outline levels deeper than 7, Excel's limit, are written as 7.
            outline.level = static_cast<uint8_t>(std::min(line.level, 7));
            worksheet_set_row_opt(sheet, row, LXW_DEF_ROW_HEIGHT, nullptr, &outline);
        }
        if (line.cells.isEmpty())
            worksheet_write_string(sheet, row, 0, line.text.toUtf8().constData(), boldText);
        for (qsizetype c = 0; c < line.cells.size(); ++c) {
            const QVariant& v = line.cells[c].value;
            const auto col = static_cast<lxw_col_t>(c);
            const bool isAmount = snapshot.columns[c].amount;
            // An invalid value leaves the cell empty; seconds of a date-time are kept but
            // milliseconds dropped; any type not listed is written as its string.
            switch (v.typeId()) {
            case QMetaType::UnknownType:
                break;
            case QMetaType::Double:
            case QMetaType::LongLong:
                worksheet_write_number(sheet, row, col, v.toDouble(),
                                       isAmount ? (bold ? boldAmount : amount) : (bold ? boldText : nullptr));
                break;
            case QMetaType::Bool:
                worksheet_write_boolean(sheet, row, col, v.toBool(), nullptr);
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                const QDateTime t = v.toDateTime();
                lxw_datetime when{t.date().year(), t.date().month(),  t.date().day(),
                                  t.time().hour(), t.time().minute(), double(t.time().second())};
                worksheet_write_datetime(sheet, row, col, &when,
                                         v.typeId() == QMetaType::QDate ? date : dateTime);
                break;
            }
            default:
                worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(),
                                       bold ? boldText : nullptr);
            }
        }
        ++row;
    }
    // workbook_close writes the scratch file and frees the workbook; only after it succeeds is the
    // file put in place.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) throw Error(cannotWrite(path, QString::fromUtf8(lxw_strerror(result))));
    part.commit();
}

} // namespace vantrel::grid
