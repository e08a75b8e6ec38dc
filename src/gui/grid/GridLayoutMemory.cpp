/*
 * Saves a grid header's column order, widths and hidden columns to QSettings under a key derived
 * from the grid's object name, and restores them. A detail grid's key nests under its master's.
 * Resizes save after 300 ms without further resizing, moves save at once, and nothing saves until
 * restore has run, so the default layout never overwrites stored settings. Restoring a master then
 * restores its detail.
 */
#include "grid/GridLayoutMemory.h"

#include "grid/GridColumnsModel.h"

#include <QHeaderView>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace vantrel::grid {

GridLayoutMemory::GridLayoutMemory(QWidget* grid, const GridColumnsModel* columns, QHeaderView* header)
    : QObject(grid), grid_(grid), columns_(columns), header_(header), pendingSave_(new QTimer(this)) {
    pendingSave_->setSingleShot(true);
    // Each resize restarts the single-shot timer, so dragging a column edge saves once, 300 ms
    // after the last resize.
    pendingSave_->setInterval(300);
    connect(pendingSave_, &QTimer::timeout, this, [this] { save(); });
    connect(header_, &QHeaderView::sectionResized, this, [this] {
        if (restored_) pendingSave_->start();
    });
    connect(header_, &QHeaderView::sectionMoved, this, [this] { save(); });
}

void GridLayoutMemory::addDetail(GridLayoutMemory* detail) {
    detail_ = detail;
    // The detail's master_ nests its key and keeps restoreOnFirstShow from restoring it on its
    // own.
    detail->master_ = this;
}

// A master named orders with a detail named lines gives DataGrid/orders and DataGrid/orders/lines;
// an empty name on either gives an empty key, which disables saving and restoring.
QString GridLayoutMemory::settingsKey() const {
    const QString name = grid_->objectName();
    if (name.isEmpty()) return {};
    if (master_) {
        const QString master = master_->settingsKey();
        return master.isEmpty() ? QString() : master + QLatin1Char('/') + name;
    }
    return QStringLiteral("DataGrid/") + name;
}

void GridLayoutMemory::save() const {
    // Stopping the timer first keeps a pending resize save from writing again after this one.
    pendingSave_->stop();
    const QString key = settingsKey();
    if (!restored_ || key.isEmpty()) return;
    QStringList fields;
    QVariantList widths;
    QStringList hidden;
    // Columns are written in visual order, so saved position i is visual index i.
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int logical = header_->logicalIndex(visual);
        fields.append(columns_->fieldName(logical));
        widths.append(header_->sectionSize(logical)); // 0 while hidden: shown again at its default width
        if (header_->isSectionHidden(logical)) hidden.append(columns_->fieldName(logical));
    }
    QSettings settings;
    settings.beginGroup(key);
    settings.setValue(QStringLiteral("fields"), fields);
    settings.setValue(QStringLiteral("widths"), widths);
    settings.setValue(QStringLiteral("hidden"), hidden);
}

void GridLayoutMemory::saveIfPending() const {
    // Writes a waiting resize save at once instead of after the delay.
    if (pendingSave_->isActive()) save();
}

void GridLayoutMemory::restore() {
    const QString key = settingsKey();
    if (key.isEmpty()) return;
    restored_ = false; // moving the sections below must not save a half-restored layout
    QSettings settings;
    settings.beginGroup(key);
    const QStringList fields = settings.value(QStringLiteral("fields")).toStringList();
    const QVariantList widths = settings.value(QStringLiteral("widths")).toList();
    int visual = 0;
    // Saved fields are placed at successive visual positions and unknown ones skipped; columns
    // absent from the settings stay after them, and a saved width of 0 keeps the current width.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const int logical = columns_->columnOfField(fields[i]);
        if (logical < 0) continue; // a column the grid no longer has
        header_->moveSection(header_->visualIndex(logical), visual++);
        if (i < widths.size() && widths[i].toInt() > 0) header_->resizeSection(logical, widths[i].toInt());
    }
    // Every column hidden would leave nothing to click to show one again.
    const QStringList hidden = settings.value(QStringLiteral("hidden")).toStringList();
    // With four columns, a saved list hiding all four hides none.
    for (int c = 0; c < columns_->columnCount(); ++c)
        header_->setSectionHidden(c, hidden.contains(columns_->fieldName(c)) &&
                                         hidden.size() < columns_->columnCount());
    restored_ = true;
    // The detail is restored after the master, once the master's state is settled.
    if (detail_) detail_->restore();
}

void GridLayoutMemory::restoreOnFirstShow() {
    // Only a grid without a master restores itself; a detail waits for its master's restore.
    if (!restored_ && !master_) restore();
}

} // namespace vantrel::grid
