// What bench/run needs to know of the preparation's reading, from the code itself:
//   bench_statements             the statements `vantrel-cli prepare` runs on eMS with every status
//                                ticked and without persons, one per line, for bench/floor/fetch.c
//   bench_statements statuses    every status, one per line, for prepare's --status options

#include "ems/EmsSchema.h"
#include "ems/StatusFilter.h"

#include <QString>

#include <cstdio>
#include <cstring>

using namespace vantrel::ems;

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "statuses") == 0) {
        for (const StatusItem& item : statusItems)
            std::printf("%s\n", item.text);
        return 0;
    }
    StatusTicks all{};
    all.fill(true);
    // Connecting reads what the first page shows (emsPartner and AemsPartner each read the partners) and
    // checks the invoices' fields without reading a row; preparing reads everything again, in one snapshot,
    // the partners once.
    const QString statements[] = {
        schema::tableStatement(QStringLiteral("programme")),
        schema::projectStatement(statusCondition(all)),
        schema::tableStatement(QStringLiteral("partner")),
        schema::tableStatement(QStringLiteral("partner")),
        schema::tableStatement(QStringLiteral("programme")),
        schema::projectStatement(statusCondition(all)),
        schema::tableStatement(QStringLiteral("partner")),
        schema::invoiceStatement(),
        schema::selectedProjectsStatement(statusCondition(all)),
        schema::budgetNullsStatement(),
    };
    for (const QString& s : statements)
        std::printf("%s\n", QString(s).replace(u'\n', u' ').toUtf8().constData());
    return 0;
}
