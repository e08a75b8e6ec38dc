/*
 * Builds the table of the seven main-window grids over the staging tables of the data module and
 * the eMS datasets. Small helpers assemble each grid: plain() gives a field its starting width and
 * money flag, lookup() makes a column show fields of a list dataset in place of its stored key,
 * view() adds captions and tooltips from the caption table and wraps columns and sums into a
 * declaration, and withDetail() hangs a second declaration under a master, linked by one field on
 * each side. mainGrids() combines these per page and returns the entries in the order the window
 * builds them. The declarations hold pointers to the datasets, so those must outlive them.
 */
#include "app/MainGrids.h"

#include "app/MainF.h"
#include "data/DataF.h"
#include "ems/EmsSource.h"
#include "ems/StatusFilter.h"
#include "staging/Captions.h"

#include <QHash>
#include <QSet>

namespace vantrel::app {

namespace {

using grid::GridColumn;
using grid::GridDeclaration;
using grid::GridDetail;
using grid::GridLookup;
using grid::GridSum;

// Columns that usually hold long texts start wider than the grid's default; the user's own widths are
// remembered by the grid.
int startWidth(const QString& field) {
    // Built once, on the first call. Keys match case-sensitively, so "name" (200) and "Name" (220)
    // are separate entries.
    static const QHash<QString, int> widths{
        {QStringLiteral("acronym"), 90},       {QStringLiteral("status"), 100},
        {QStringLiteral("name"), 200},         {QStringLiteral("name_engl"), 200},
        {QStringLiteral("title"), 260},        {QStringLiteral("description"), 200},
        {QStringLiteral("OP"), 140},           {QStringLiteral("Source"), 200},
        {QStringLiteral("Authority"), 260},    {QStringLiteral("Author"), 140},
        {QStringLiteral("Name"), 220},         {QStringLiteral("Projecttype"), 230},
        {QStringLiteral("EType"), 230},        {QStringLiteral("Street"), 160},
        {QStringLiteral("City"), 120},         {QStringLiteral("ExtraInfo"), 120},
        {QStringLiteral("FirstName"), 110},    {QStringLiteral("LastName"), 110},
        {QStringLiteral("function"), 160},     {QStringLiteral("invoiceno"), 110},
        {QStringLiteral("ExpType"), 200},      {QStringLiteral("street"), 150},
        {QStringLiteral("city"), 120},         {QStringLiteral("web"), 160},
        {QStringLiteral("abbreviation"), 120}, {QStringLiteral("VAT"), 110}};
    // A field not in the table gets 0: for example "ID" gets 0 and "Name" gets 220.
    return widths.value(field);
}

// Money columns: shown right-aligned with two decimals and the user's digit grouping.
bool isAmount(const QString& field) {
    // Matching is case-sensitive, which is why both "turnover" and "Turnover" are listed.
    static const QSet<QString> amounts{QStringLiteral("turnover"),  QStringLiteral("ERDF"),
                                       QStringLiteral("Other"),     QStringLiteral("Income"),
                                       QStringLiteral("total"),     QStringLiteral("TotalCost"),
                                       QStringLiteral("ECFinance"), QStringLiteral("OtherCont"),
                                       QStringLiteral("Turnover"),  QStringLiteral("amounteur")};
    return amounts.contains(field);
}

// Until view() runs, the column has no caption and no tooltip, only the field, its width and its
// money flag.
GridColumn plain(const QString& field) {
    GridColumn c;
    c.field = field;
    c.width = startWidth(field);
    c.amount = isAmount(field);
    return c;
}

// The field names passed here are ASCII literals, so reading them as Latin-1 keeps them unchanged.
GridColumn plain(const char* field) {
    return plain(QLatin1String(field));
}

// Every field of the dataset, in its order.
std::vector<GridColumn> everyField(const Dataset& dataset) {
    // The columns follow the dataset's own field order. The eMS partner detail uses this, so it
    // shows whatever fields that dataset reports.
    std::vector<GridColumn> columns;
    for (int f = 0; f < dataset.fieldCount(); ++f)
        columns.push_back(plain(dataset.fieldName(f)));
    return columns;
}

// The column still stores `field`. The grid finds the row of `list` whose `key` equals that value
// and shows the `shown` fields of that row. The column keeps a raw pointer to `list`, so the list
// dataset must outlive the declaration.
GridColumn lookup(const char* field, Dataset& list, const char* key,
                  std::initializer_list<const char*> shown) {
    GridLookup l;
    l.list = &list;
    l.keyField = QLatin1String(key);
    for (const char* f : shown)
        l.listFields << QLatin1String(f);
    GridColumn c = plain(field);
    c.lookup = l;
    return c;
}

// A braced list of literals selects this overload, which gives one plain column per name, in
// order.
std::vector<GridColumn> plain(std::initializer_list<const char*> fields) {
    std::vector<GridColumn> columns;
    for (const char* f : fields)
        columns.push_back(plain(f));
    return columns;
}

// By default a sum uses the format "0.##" and is placed under its column. The eMS project total
// passes false, and the expense sum uses "0.00".
GridSum sum(const char* field, const char* format = "0.##", bool underColumn = true) {
    GridSum s;
    s.field = QLatin1String(field);
    s.format = QLatin1String(format);
    s.underColumn = underColumn;
    return s;
}

// A view over `dataset` with these columns (none: every field) and sums, captioned in plain words
// (staging/Captions.h); the field's own name goes into the header's tooltip, and fields the exchange
// document does not carry are marked: they stay in this program.
GridDeclaration view(Dataset& dataset, std::vector<GridColumn> columns, std::vector<GridSum> sums = {}) {
    // Columns are taken by value and changed here, so the caller's vector is left unchanged.
    for (GridColumn& c : columns) {
        // The tooltip starts as the raw field name, so it is set even when no caption is found.
        c.tooltip = c.field;
        // The caption is looked up by dataset name and field name. When the lookup returns null,
        // the caption stays empty and localOnly keeps its default.
        if (const captions::FieldCaption* k = captions::captionOf(dataset.name(), c.field)) {
            c.caption = QLatin1String(k->caption);
            c.localOnly = k->localOnly;
            if (k->localOnly) c.tooltip += QStringLiteral(": not written to the Arachne file");
        }
    }
    GridDeclaration g;
    g.dataset = &dataset;
    g.columns = std::move(columns);
    g.sums = std::move(sums);
    return g;
}

// `master` with `detail` under it: the detail rows whose detailField equals the master's masterField.
GridDeclaration withDetail(GridDeclaration master, GridDeclaration detail, const char* masterField,
                           const char* detailField) {
    GridDetail d;
    d.grid = std::move(detail);
    d.masterField = QLatin1String(masterField);
    d.detailField = QLatin1String(detailField);
    // The detail is stored as a shared const object, so copies of the master declaration share one
    // unchangeable detail.
    master.detail = std::make_shared<const GridDetail>(std::move(d));
    return master;
}

// The project columns, on "Project partners" and under the blocks of "Project types".
std::vector<GridColumn> projectColumns(TVantrelData& d) {
    // These columns are built twice in mainGrids(), once for "Project partners" and once under
    // "Project types". Each call returns its own vector. Status, BeneficiaryID and PID are looked
    // up by ID in AStatus, AEntities and AHead.
    return {plain("ID"),
            lookup("Status", d.AStatus, "ID", {"Status"}),
            plain("Name"),
            plain("Objective"),
            plain("TotalCost"),
            plain("ECFinance"),
            plain("OtherCont"),
            plain("Income"),
            plain("Start"),
            plain("End"),
            lookup("BeneficiaryID", d.AEntities, "ID", {"ID", "Name"}),
            lookup("PID", d.AHead, "ID", {"ID", "OP"})};
}

// An eMS project status in plain words; empty for a status the list does not know.
QString statusWords(const QString& code) {
    // This is a linear scan that returns the words of the first entry whose text equals the code
    // exactly.
    for (const ems::StatusItem& s : ems::statusItems)
        if (code == QLatin1String(s.text)) return QLatin1String(s.words);
    return {};
}

} // namespace

// No grid is sorted at first: rows show in the order their dataset holds them.
std::vector<MainGrid> mainGrids(TVantrelData& d, ems::EmsSource& e) {
    // The order of these fields matters: index 1 must stay "status" for the line below.
    std::vector<GridColumn> emsProjectColumns =
        plain({"projectid", "status", "acronym", "tocode_id", "partnerid", "turnover", "Employees",
               "startdate", "enddate", "ERDF", "Other", "Income", "total", "DG", "PT", "name", "description",
               "title", "OriginalProjectid"});
    emsProjectColumns[1].meaning = statusWords;
    // Each eMS project is shown with the partner rows whose project_id equals its projectid. It
    // has one sum of total, which is not placed under its column.
    GridDeclaration emsProjects =
        withDetail(view(e.emsProject, std::move(emsProjectColumns), {sum("total", "0.##", false)}),
                   view(e.emsPartner, everyField(e.emsPartner)), "projectid", "project_id");

    GridDeclaration header =
        view(d.AHead, plain({"Date", "OP", "Source", "Authority", "Author", "MS", "Currency", "ID"}));

    // Under each project are the AProjectPartner rows whose PID equals the project's ID. Both ID
    // and Name are looked up in AEntities, by ID and by Name respectively. The project grid sums
    // three money columns.
    GridDeclaration projects = withDetail(
        view(d.AProject, projectColumns(d), {sum("TotalCost"), sum("OtherCont"), sum("ECFinance")}),
        view(d.AProjectPartner, {plain("PID"), lookup("ID", d.AEntities, "ID", {"ID"}),
                                 lookup("Name", d.AEntities, "Name", {"Name"})}),
        "ID", "PID");

    // Here the detail is a project table: under each block are the AProject rows whose ID equals
    // the block's PID.
    GridDeclaration blocks =
        withDetail(view(d.ABlock, {lookup("PID", d.AProject, "ID", {"ID", "Name"}), plain("DG"),
                                   lookup("Projecttype", d.AProjectType, "ID", {"Name"})}),
                   view(d.AProject, projectColumns(d)), "PID", "ID");

    GridDeclaration entities = view(
        d.AEntities, {plain("ID"), plain("Name"), plain("VAT"), lookup("EType", d.AEType, "ID", {"Name"}),
                      plain("Correction"), plain("Turnover"), plain("Street"), plain("Number"),
                      plain("ExtraInfo"), plain("ZipCode"), plain("City"), plain("Country")});

    // Under each person are the ARoles rows whose pid equals the person's id.
    GridDeclaration persons =
        withDetail(view(d.APersons, plain({"id", "FirstName", "LastName", "Birthdate"})),
                   view(d.ARoles, {lookup("pid", d.APersons, "id", {"ID", "FirstName", "Lastname"}),
                                   lookup("projectid", d.AProject, "ID", {"ID", "Name"}), plain("function")}),
                   "id", "pid");

    // Expenses have no detail level. Their amounts are summed with two fixed decimals.
    GridDeclaration expenses =
        view(d.AExpenses,
             {plain("id"), lookup("projectid", d.AProject, "ID", {"ID", "Name"}), plain("invoiceno"),
              plain("amounteur"), lookup("Contractor", d.AEntities, "ID", {"ID", "Name"}),
              plain("partnerprogress"), lookup("ExpType", d.AExpenseT, "id", {"name"}), plain("invoicedate"),
              plain("paymentdate"), plain("description")},
             {sum("amounteur", "0.00")});

    // The order of this list is the order in which the window builds the grids. The three entries
    // without a fourth value keep a null detail title.
    return {{"cxGrid1", &TMainForm::statusPage, std::move(emsProjects), "eMS partners"},
            {"cxGrid2", &TMainForm::headerPage, std::move(header)},
            {"cxGrid3", &TMainForm::partnersPage, std::move(projects), "Partners"},
            {"cxGrid4", &TMainForm::projectTypesPage, std::move(blocks), "Projects"},
            {"cxGrid5", &TMainForm::Entities, std::move(entities)},
            {"cxGrid6", &TMainForm::personsPage, std::move(persons), "Roles"},
            {"cxGrid7", &TMainForm::expensesPage, std::move(expenses)}};
}

} // namespace vantrel::app
