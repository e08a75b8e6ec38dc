#include "app/CheckF.h"

#include "app/MainF.h"
#include "app/WorkRunner.h"
#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridView.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace vantrel::app {

namespace {

constexpr int kTableRole = Qt::UserRole;
constexpr int kRowRole = Qt::UserRole + 1;

QString plural(int n, const char* word) {
    return QString::number(n) + u' ' + QLatin1String(word) + (n == 1 ? QString() : u"s"_qs);
}

// Where each staging table is shown: its grid, and for a detail table the master it hangs under (the
// master row whose masterField equals the detail row's detailField).
struct GridPlace {
    const char* table;
    const char* grid;
    const char* master = nullptr;
    const char* masterField = nullptr;
    const char* detailField = nullptr;
};

constexpr GridPlace kGridPlaces[] = {
    {"AHead", "cxGrid2"},
    {"AProject", "cxGrid3"},
    {"AProjectPartner", "cxGrid3", "AProject", "ID", "PID"},
    {"ABlock", "cxGrid4"},
    {"AEntities", "cxGrid5"},
    {"APersons", "cxGrid6"},
    {"ARoles", "cxGrid6", "APersons", "id", "pid"},
    {"AExpenses", "cxGrid7"},
};

} // namespace

TCheckForm::TCheckForm(const std::vector<check::Finding>& findings, Purpose purpose, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CheckForm"));
    setWindowTitle(QStringLiteral("Check of the Arachne data"));
    resize(760, 360);
    auto* layout = new QVBoxLayout(this);

    const int errors = check::errorCount(findings);
    Summary = new QLabel(QStringLiteral("The check found %1 and %2.")
                             .arg(plural(errors, "error"), plural(int(findings.size()) - errors, "warning")),
                         this);
    Summary->setObjectName(QStringLiteral("Summary"));
    layout->addWidget(Summary);

    FindingsList = new QTreeWidget(this);
    FindingsList->setObjectName(QStringLiteral("FindingsList"));
    FindingsList->setRootIsDecorated(false);
    FindingsList->setUniformRowHeights(true);
    FindingsList->setHeaderLabels({u"Severity"_qs, u"Rule"_qs, u"Record"_qs, u"Message"_qs});
    QList<QTreeWidgetItem*> items;
    for (const check::Finding& f : findings) {
        auto* item = new QTreeWidgetItem({check::severityName(f.severity), f.rule, f.path, f.message});
        item->setData(0, kTableRole, f.table);
        item->setData(0, kRowRole, f.row);
        item->setToolTip(3, f.message);
        items << item;
    }
    FindingsList->addTopLevelItems(items);
    for (int c = 0; c < 3; ++c)
        FindingsList->resizeColumnToContents(c);
    connect(FindingsList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { FindingsListDblClick(item); });
    layout->addWidget(FindingsList);

    auto* buttons = new QDialogButtonBox(this);
    ExportAnyway = GoBack = CloseButton = nullptr;
    if (purpose == Purpose::BeforeExport) {
        ExportAnyway = buttons->addButton(QStringLiteral("Export anyway"), QDialogButtonBox::AcceptRole);
        ExportAnyway->setObjectName(QStringLiteral("ExportAnyway"));
        GoBack = buttons->addButton(QStringLiteral("Go back"), QDialogButtonBox::RejectRole);
        GoBack->setObjectName(QStringLiteral("GoBack"));
        GoBack->setDefault(true);
    } else {
        CloseButton = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
        CloseButton->setObjectName(QStringLiteral("CloseButton"));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TCheckForm::FindingsListDblClick(QTreeWidgetItem* item) {
    const QString table = item->data(0, kTableRole).toString();
    const int row = item->data(0, kRowRole).toInt();
    if (focusRow && !table.isEmpty() && row >= 0) focusRow(table, row);
}

void focusStagingRow(TMainForm& window, TVantrelData& data, const QString& table, int row) {
    for (const GridPlace& place : kGridPlaces) {
        if (table != QLatin1String(place.table)) continue;
        grid::DataGrid* g = window.grid(QLatin1String(place.grid));
        StagingTable* t = data.table(table);
        if (!g || !t || row < 0 || row >= t->recordCount()) return;
        window.PageControl1->setCurrentWidget(window.TabSheet2);
        for (QWidget* w = g; w; w = w->parentWidget())
            if (window.PageControl2->indexOf(w) >= 0) window.PageControl2->setCurrentWidget(w);
        grid::DataGrid* shown = g;
        if (place.master) {
            StagingTable* master = data.table(QLatin1String(place.master));
            const QVariant key = t->valueAt(row, t->requireField(QLatin1String(place.detailField)));
            const int keyField = master->requireField(QLatin1String(place.masterField));
            for (int m = 0; m < master->recordCount(); ++m)
                if (master->valueAt(m, keyField).toString() == key.toString()) {
                    master->setCurrentRow(m);
                    break;
                }
            shown = g->detailGrid();
        }
        t->setCurrentRow(row);
        shown->view()->setFocus();
        return;
    }
}

namespace {

bool reviewInDialog(TMainForm& window, TVantrelData& data, const std::vector<check::Finding>& findings) {
    TCheckForm form(findings, TCheckForm::Purpose::BeforeExport, &window);
    form.focusRow = [&](const QString& table, int row) { focusStagingRow(window, data, table, row); };
    return form.exec() == QDialog::Accepted;
}

FindingsReviewer& reviewer() {
    static FindingsReviewer current;
    return current;
}

} // namespace

FindingsReviewer setFindingsReviewer(FindingsReviewer next) {
    return std::exchange(reviewer(), std::move(next));
}

// The check of the staging tables on the window's worker thread; nothing when it was cancelled.
std::optional<std::vector<check::Finding>> checkOnWorker(TMainForm& window, const TVantrelData& data) {
    return window.work().run(QStringLiteral("Checking the Arachne data..."),
                             [&](WorkRunner::Job& job) { return check::checkStaging(data, job.progress()); });
}

ExportReview reviewBeforeExport(TMainForm& window, TVantrelData& data) {
    if (!data.AHead.isOpen()) return ExportReview::Export; // nothing prepared or imported: the export says so
    const auto findings = checkOnWorker(window, data);
    if (!findings) return ExportReview::Cancelled;
    if (findings->empty()) return ExportReview::Export;
    const bool go =
        reviewer() ? reviewer()(window, data, *findings) : reviewInDialog(window, data, *findings);
    return go ? ExportReview::Export : ExportReview::GoBack;
}

void showCheck(TMainForm& window, TVantrelData& data,
               const std::function<void(const QString&)>& showInformation) {
    const auto findings = checkOnWorker(window, data);
    if (!findings) return;
    if (findings->empty()) {
        showInformation(kCheckNothingFound);
        return;
    }
    auto* form = new TCheckForm(*findings, TCheckForm::Purpose::Review, &window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->focusRow = [&window, &data](const QString& table, int row) {
        focusStagingRow(window, data, table, row);
    };
    form->show();
}

} // namespace vantrel::app
