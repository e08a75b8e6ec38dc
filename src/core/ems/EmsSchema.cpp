/*
 * Declares the eMS field lists and builds the SQL statements that EmsDataset runs against them.
 * Each list gives the column names, value types and text widths that fetch checks a result
 * against, so a statement must return a column for every listed name. The lists are constexpr
 * arrays at namespace scope, handed out as spans that stay valid for the whole program. The
 * project and selected-projects statements are assembled from a head, a condition text inserted as
 * given, and a tail; the other statements are fixed text.
 */
#include "ems/EmsSchema.h"

namespace vantrel::ems::schema {

namespace {

using enum db::ValueType;

// Widths cap text length, and cell and stringAt cut longer texts: a 20-character CCI reads as its
// first 15 characters.
constexpr EmsField programme[] = {
    {"id", Integer},
    {"CCI", Text, 15},
    {"title", Text, 255},
    {"abbreviation", Text, 255},
    {"programmeversion", Integer},
    {"first_year", Integer},
    {"last_year", Integer},
    {"eligible_from", Date},
    {"eligible_to", Date},
    {"ec_decision_nr", Text, 255},
    {"ec_decision_date", Date},
    {"ms_decision_nr", Text, 255},
    {"ms_decision_date", Date},
    {"ms_decision_force_date", Date},
    {"projectid_prefix", Text, 10},
    {"generalblockexemptionforsme", Boolean},
    {"allowprivate", Boolean},
    {"allowautomaticpublic", Boolean},
    {"defaultnutsregion", Text, 10},
};

// The names match the aliases of projectHead's select list, not the table's columns; turnover,
// Employees and Income are constant 0 there, and DG and PT are constant texts. Example: two budget
// lines of 100 and 50 whose partners have co-financing rates 80 and NULL give ERDF 80, total 150
// and Other 70.
constexpr EmsField project[] = {
    {"projectid", Integer},
    {"acronym", Text, 255},
    {"partnerid", Integer},
    {"turnover", LargeInt},
    {"Employees", LargeInt},
    {"startdate", Date},
    {"enddate", Date},
    {"ERDF", Float},
    {"Other", Float},
    {"Income", LargeInt},
    {"total", Float},
    {"DG", Text, 8},
    {"PT", Text, 5},
    {"name", Text, 500},
    {"description", Text, 255},
    {"title", Text, 500},
    {"OriginalProjectid", Integer},
    {"tocode_id", Integer},
    {"status", Text, 45},
    {"test", Boolean},
};

// Matched by name against whatever columns the statement returns; further columns are ignored.
constexpr EmsField partner[] = {
    {"id", Integer},
    {"name", Text, 500},
    {"name_engl", Text, 500},
    {"role", Text, 2},
    {"abbreviation", Text, 255},
    {"postalcode", Text, 255},
    {"street", Text, 255},
    {"city", Text, 255},
    {"housenumber", Text, 255},
    {"web", Text, 255},
    {"inside_programarea", Boolean},
    {"vatnumber", Text, 255},
    {"otheridentifyer", Text, 255},
    {"typeofotheridentifyer", Text, 255},
    {"legalrep_name", Text, 255},
    {"legalrep_email", Text, 255},
    {"legalrep_telephone", Text, 255},
    {"contact_name", Text, 255},
    {"contact_email", Text, 255},
    {"contact_telephone", Text, 255},
    {"project_id", Integer},
    {"recovervat_id", Text, 3},
    {"cofinancingsource_id", Text, 10},
    {"nuts_id", Text, 5},
    {"associatedto_partner_id", Integer},
    {"partner_number", Integer},
    {"bud_staff_flat", Boolean},
    {"bud_staff_rate", Float},
    {"bud_office_flat", Boolean},
    {"bud_office_rate", Float},
    {"inkind", Boolean},
    {"indkind_amount", Float},
    {"legalstatus_id", Integer},
    {"cofinancingrate", Float},
    {"issme", Boolean},
    {"active", Boolean},
    {"typeofpartner_id", Integer},
    {"legalrep_lastname", Text, 255},
    {"contact_lastname", Text, 255},
    {"legalrep_sex", Boolean},
    {"contact_sex", Boolean},
    {"subtypeofpartner_id", Integer},
    {"curreny", Text, 5},
    {"version", Integer},
    {"flcinstitution_id", Integer},
    {"seq_nr", Integer},
    {"partnerconfirmation", Boolean},
    {"latitude", Float},
    {"longitude", Float},
    {"advanced_payment", Boolean},
    {"profit_id", Integer},
    {"shared_costs", Boolean},
    {"shared_costs_info", Memo},
    {"double_advancement", Boolean},
    {"double_advancement_info", Memo},
    {"procurement", Boolean},
    {"identifier", Integer},
};

// The last field, projectid, is the project's number that invoiceStatement adds by its join; the
// others come from invoice.*.
constexpr EmsField invoice[] = {
    {"id", Integer},
    {"sequencenumber", Integer},
    {"internalreferencenr", Text, 255},
    {"invoicenumber", Text, 255},
    {"invoicedate", Date},
    {"paymentdate", Date},
    {"description1", Memo},
    {"description2", Memo},
    {"partnercomment", Memo},
    {"invoicetotal", Float},
    {"vat", Float},
    {"amountoriginalcurrency", Float},
    {"conversionrate", Float},
    {"declaredamountineur", Float},
    {"costoutside", Boolean},
    {"inkind", Boolean},
    {"currency_id", Text, 3},
    {"period_id", Integer},
    {"workpackage_id", Integer},
    {"project_id", Integer},
    {"partner_id", Integer},
    {"budgetline_id", Integer},
    {"user_id", Integer},
    {"partnerprogressreport_id", Integer},
    {"certificate_id", Integer},
    {"declared", Boolean},
    {"flc_verified", Boolean},
    {"flc_difference", Float},
    {"flc_amountcertified", Float},
    {"flc_comment", Memo},
    {"lp_verified", Boolean},
    {"lp_difference", Float},
    {"lp_amountapproved", Float},
    {"lp_comment", Memo},
    {"js_approved", Boolean},
    {"js_difference", Float},
    {"js_approvedamount", Float},
    {"js_comment", Text, 2500},
    {"ma_approved", Boolean},
    {"ma_difference", Float},
    {"ma_approvedamount", Float},
    {"ma_comment", Memo},
    {"ca_verified", Boolean},
    {"ca_difference", Float},
    {"ca_certifiedamount", Float},
    {"ca_comment", Memo},
    {"ec_requestnumber", Text, 100},
    {"ec_requestdate", DateTime},
    {"reimbursed", Boolean},
    {"amount", Float},
    {"cert_submitted", Boolean},
    {"finance_report_id", Integer},
    {"conversion_on", DateTime},
    {"land_purchase", Boolean},
    {"cost_type", Text, 100},
    {"unit_cost", Float},
    {"unit_count", Float},
    {"definition_of_unit", Memo},
    {"date_of_first_submission", DateTime},
    {"flc_cut_in_orig_currency", Boolean},
    {"lp_cut_in_orig_currency", Boolean},
    {"js_cut_in_orig_currency", Boolean},
    {"ma_cut_in_orig_currency", Boolean},
    {"ca_cut_in_orig_currency", Boolean},
    {"flc_cut_amt_in_orig_currency", Float},
    {"lp_cut_amt_in_orig_currency", Float},
    {"js_cut_amt_in_orig_currency", Float},
    {"ma_cut_amt_in_orig_currency", Float},
    {"ca_cut_amt_in_orig_currency", Float},
    {"certified_in_ppr_id", Integer},
    {"sitting_duck", Boolean},
    {"item_identifier", Integer},
    {"item_identifier_suffix", Text, 10},
    {"identifier", Integer},
    {"js_correctiontype_id", Integer},
    {"preparation_cost_lump_sum", Boolean},
    {"flc_correctiontype_id", Integer},
    {"cacertificate_id", Integer},
    {"include_in_ca_confirmation", Boolean},
    {"ca_sitting_duck", Boolean},
    {"ma_correctiontype_id", Integer},
    {"flatrate_for_invoice", Integer},
    {"ca_dat_submitted", DateTime},
    {"ca_submitted_by", Integer},
    {"projectid", Integer},
};

// These ids are LargeInt, so integerAt reads them through integerOf with its range check rather
// than directly.
constexpr EmsField persons[] = {
    {"id", LargeInt},         {"function", Text, 150}, {"projectid", LargeInt},
    {"firstname", Text, 100}, {"lastname", Text, 100},
};

// The project statement up to its condition. A partner without a co-financing rate (NULL) has none: its
// budget counts in Other, not in ERDF, so that ERDF and Other still add up to the total. An axis may have
// several thematic objectives; joining them directly would repeat every budget row once per objective and
// multiply the sums, so the join takes one row per axis, the one with the lowest tocode_id, under the table's
// own name.
constexpr char16_t projectHead[] = uR"(SELECT
    project.id as projectid,
    project.projectid as OriginalProjectid,
    project.acronym,
    project.title,
    project.projectstatus AS status,
    partner.id as partnerid,
    0 as turnover,
    0 as Employees,
    project.test as test,
    project.start as startdate,
    project.END as enddate,
    round(SUM(budget.total * COALESCE(partner.cofinancingrate, 0) / 100),2) as ERDF,
    (round(SUM(budget.total), 2) - round(SUM(budget.total * COALESCE(partner.cofinancingrate, 0) / 100),2)) as Other,
    0 as Income,
    round(SUM(budget.total), 2) as total,
    'DG_REGIO' as DG,
    '9' as PT,
    partner.name,
    themative_objective.tocode_id,
    budgetline.description
FROM
    budget
INNER JOIN budgetline
ON
    (
        budget.budgetline_id = budgetline.id
    )
INNER JOIN project
ON
    (
        budget.project_id = project.id
    )
INNER JOIN partner
ON
    (
        budget.partner_id = partner.id
    )
inner join priority_axis
on
    (
        project.priority_axis_priority_axis_id = priority_axis.id 
    )
inner join (
        SELECT priority_axis_id, MIN(tocode_id) AS tocode_id
        FROM themative_objective
        GROUP BY priority_axis_id
    ) themative_objective
on
    (
        project.priority_axis_priority_axis_id = themative_objective.priority_axis_id
    )
WHERE
    )";

// Groups by project.id alone while columns such as partner.name are not aggregated, which relies
// on the ONLY_FULL_GROUP_BY removal in EmsConnection::connect; each project gives one row summing
// its budget lines that meet the condition. checkFields strips the trailing semicolon before it
// appends LIMIT 0.
constexpr char16_t projectTail[] = uR"(
GROUP BY
    project.id;)";

// Lists every invoice with its project's projectid, in invoice id order; the inner join leaves out
// an invoice whose project_id matches no project.
constexpr char16_t invoices[] = uR"(SELECT invoice.*, project.projectid
FROM
    invoice
INNER JOIN project
ON
    (
        invoice.project_id = project.id
    )
ORDER BY
    invoice.id;)";

// Every project of the condition, with the counts that tell why the project statement leaves it out: no
// budget line, none with a non-zero total, none whose partner and budget line exist, no priority axis, or
// an axis without thematic objective. Each project meets at most one axis and one objective row, so the
// budget lines are counted once; the flags are aggregates too (a subquery in the select list of a grouped
// statement gave another group's answer on MariaDB).
constexpr char16_t selectedProjectsHead[] = uR"(SELECT
    project.id AS projectid,
    project.projectid AS OriginalProjectid,
    project.acronym,
    COUNT(budget.id) AS budgetLines,
    COALESCE(SUM(budget.id IS NOT NULL AND budget.total IS NULL), 0) AS nullTotals,
    COALESCE(SUM(budget.total <> 0), 0) AS nonZeroLines,
    COALESCE(SUM(budget.total <> 0 AND budgetline.id IS NOT NULL AND partner.id IS NOT NULL), 0) AS usableLines,
    MAX(priority_axis.id IS NOT NULL) AS hasAxis,
    MAX(objective.priority_axis_id IS NOT NULL) AS hasObjective
FROM
    project
LEFT JOIN priority_axis ON priority_axis.id = project.priority_axis_priority_axis_id
LEFT JOIN (SELECT DISTINCT priority_axis_id FROM themative_objective) objective
    ON objective.priority_axis_id = project.priority_axis_priority_axis_id
LEFT JOIN budget ON budget.project_id = project.id
LEFT JOIN budgetline ON budget.budgetline_id = budgetline.id
LEFT JOIN partner ON budget.partner_id = partner.id
WHERE
    )";

// One row per project, in id order, so projects that the project statement drops still appear here
// with their counts.
constexpr char16_t selectedProjectsTail[] = uR"(
GROUP BY
    project.id
ORDER BY
    project.id;)";

// The budget lines whose NULL the project statement reads as 0: a NULL total, or a non-zero total of a
// partner without co-financing rate.
constexpr char16_t budgetNulls[] = uR"(SELECT
    budget.id AS budgetid,
    budget.project_id,
    budget.partner_id,
    budget.total IS NULL AS nullTotal
FROM
    budget
LEFT JOIN partner ON budget.partner_id = partner.id
WHERE
    budget.total IS NULL OR (budget.total <> 0 AND partner.id IS NOT NULL AND partner.cofinancingrate IS NULL)
ORDER BY
    budget.id;)";

} // namespace

// Each span refers to a static array, so it stays valid after the call.
std::span<const EmsField> programmeFields() {
    return programme;
}
std::span<const EmsField> projectFields() {
    return project;
}
std::span<const EmsField> partnerFields() {
    return partner;
}
std::span<const EmsField> invoiceFields() {
    return invoice;
}
std::span<const EmsField> personsFields() {
    return persons;
}

// Selects every column of the table named as given; the dataset keeps only its declared fields.
QString tableStatement(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table;
}

// Example: extraCondition "project.id = 7" gives WHERE (budget.total <> 0) AND project.id = 7. An
// empty one leaves budget.total <> 0 alone, which drops lines with a zero or NULL total from the
// sums.
QString projectStatement(const QString& extraCondition) {
    const QString ownCondition = QStringLiteral("budget.total <> 0");
    const QString condition = extraCondition.isEmpty() ? ownCondition
                                                       : QLatin1Char('(') + ownCondition +
                                                             QStringLiteral(") AND ") + extraCondition;
    return QString::fromUtf16(projectHead) + condition + QString::fromUtf16(projectTail);
}

QString invoiceStatement() {
    return QString::fromUtf16(invoices);
}

// An empty condition becomes TRUE, so every project is listed. Summing comparisons counts lines,
// since each comparison is 0, 1 or NULL: totals of 0, 5 and NULL give budgetLines 3, nullTotals 1
// and nonZeroLines 1. A project without budget lines gets 0 from COUNT and from each COALESCE.
QString selectedProjectsStatement(const QString& condition) {
    return QString::fromUtf16(selectedProjectsHead) +
           (condition.isEmpty() ? QStringLiteral("TRUE") : condition) +
           QString::fromUtf16(selectedProjectsTail);
}

// A budget line whose partner is missing is listed only when its total is NULL, since the rate
// case requires partner.id to be set.
QString budgetNullsStatement() {
    return QString::fromUtf16(budgetNulls);
}

} // namespace vantrel::ems::schema
