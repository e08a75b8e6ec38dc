#pragma once
// What a grid shows, taken as one table for files and paper: the visible columns in their shown order
// with their captions, then the rows as the grid shows them (filtered, sorted, grouped: a line per group
// followed by its rows, collapsed or not), then the footer. Each cell keeps its typed value (numbers as
// numbers, dates as dates, lookups as their shown text), the plain text files carry and the text the
// screen shows.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace vantrel::grid {

class DataGrid;

struct GridSnapshot {
    struct Column {
        QString caption;
        bool amount = false;
        bool rightAligned = false;
        int width = 0; // pixels on screen
    };
    struct Cell {
        QVariant value; // typed: double, qlonglong, QDate, QDateTime, bool or QString; invalid when empty
        QString plain;  // as copies and CSV files carry it: "1234.50"
        QString shown;  // as the screen shows it: "1,234.50"
    };
    struct Line {
        enum Kind { Group, Data, Footer } kind = Data;
        int level = 0;     // groups above a data line; the level of a group line (0: outermost)
        QString text;      // a group's or a footer label's text, for the first column when there are no cells
        QList<Cell> cells; // one per column, or none
    };

    QString title; // see gridTitle
    QDate day;     // when it was taken
    QList<Column> columns;
    QList<Line> lines;
};

GridSnapshot snapshotOf(const DataGrid& grid);

// What people call a grid: its window title when it has one, else the caption of its place (the tab it
// fills, the group box around it), its object name only when it has neither.
QString gridTitle(const DataGrid& grid);

} // namespace vantrel::grid
