// The eMS datasets as item models for the grids: Qt's model checker watches them while they open, follow
// the current project, filter and close.

#include "ems/EmsSource.h"
#include "ems/StatusFilter.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using namespace vantrel::ems;

// Drives an EmsSource through a connect, a walk over every project, a status filter and a
// disconnect, while a QAbstractItemModelTester in QtTest mode watches each connected dataset, so
// any inconsistent model signal fails the test where it happens.
class TestEmsModels : public QObject {
    Q_OBJECT

private:
    // Copies host, user and database from the test server's TCP settings into a ConnectionGroup;
    // the port goes in as text because the group keeps it as a string.
    ConnectionGroup demoGroup() {
        const db::ConnectionSettings s = test::testServerTcp();
        ConnectionGroup g;
        g.server = s.host;
        g.port = QString::number(s.port);
        g.user = s.user;
        g.database = s.database;
        return g;
    }

private Q_SLOTS:
    void modelsStayConsistentThroughTheirLife() {
        EmsSource source;
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        // The testers are made before switchConnection so they see every signal of the open; they
        // live until the function returns.
        for (EmsDataset* d : source.connectedDatasets())
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                d, QAbstractItemModelTester::FailureReportingMode::QtTest));
        QSignalSpy partnerResets(&source.AemsPartner, &QAbstractItemModel::modelReset);

        source.switchConnection(demoGroup(), true);
        EmsDataset& project = source.emsProject;
        // The model's rows and columns are the dataset's records and fields, and the first header
        // is the projectid field's name.
        QCOMPARE(project.rowCount(), project.recordCount());
        QCOMPARE(project.columnCount(), project.fieldCount());
        QCOMPARE(project.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("projectid"));
        // Each project is made current in turn; every partner row then shown must carry that
        // project's id, so the partner model follows the current project, and acronym cells offer
        // no editing.
        for (project.first(); !project.eof(); project.next()) {
            const QModelIndex acronym =
                project.index(project.currentRow(), project.fieldIndex(QStringLiteral("acronym")));
            QCOMPARE(project.data(acronym).toString(), project.asString(QStringLiteral("acronym")));
            QCOMPARE(project.flags(acronym) & Qt::ItemIsEditable, Qt::ItemFlags());
            for (int r = 0; r < source.AemsPartner.rowCount(); ++r)
                QCOMPARE(source.AemsPartner
                             .data(source.AemsPartner.index(
                                 r, source.AemsPartner.fieldIndex(QStringLiteral("project_id"))))
                             .toInt(),
                         project.asInteger(QStringLiteral("projectid")));
        }
        QVERIFY(partnerResets.count() >= project.recordCount()); // views refresh with every project

        // A NULL shows as no value, not as zero.
        QVERIFY(project.locate(QStringLiteral("projectid"), 105));
        QVERIFY(
            !project.data(project.index(project.currentRow(), project.fieldIndex(QStringLiteral("enddate"))))
                 .isValid());

        source.AemsPartner.setFilter(QStringLiteral("role='LP'"));
        source.AemsPartner.setFiltered(true);
        // Empty StatusTicks select no status: no project is left, and with no current project the
        // partner dataset shows no rows either. The default ticks bring projects back.
        source.setStatusCondition(statusCondition(StatusTicks{}));
        QCOMPARE(project.rowCount(), 0);
        QCOMPARE(source.AemsPartner.rowCount(), 0);
        source.setStatusCondition(statusCondition(defaultStatusTicks()));
        QVERIFY(project.rowCount() > 0);
        project.setCurrentRow(project.rowCount() + 5); // a view's out-of-range row is clamped
        QCOMPARE(project.currentRow(), project.rowCount() - 1);

        // With false as second argument, every connected dataset ends with no rows, which the
        // model testers must also accept.
        source.switchConnection(demoGroup(), false);
        for (EmsDataset* d : source.connectedDatasets())
            QCOMPARE(d->rowCount(), 0);
    }
};

QTEST_MAIN(TestEmsModels)
#include "test_ems_models.moc"
