/*
 * Runs long eMS reads and exchange-file work through the WorkRunner, each piece under a step
 * caption. The work that uses the eMS connection ties that connection to the job's interrupt for
 * as long as the job runs. Rows fetched on the worker are installed into their datasets on the
 * calling thread after the run returns. When run() gives no result, the function returns an empty
 * optional or false. Export and import failures are thrown again with a second line that says what
 * the failure means for the file.
 */
#include "app/MainWork.h"

#include "Error.h"
#include "app/Settings.h"
#include "app/WorkRunner.h"
#include "ems/EmsSource.h"
#include "prepare/Export.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel::app {

namespace {

// A failure's message with a second line saying what it means for `file`, for the failures of reading
// or writing an exchange document.
QString explainedFileFailure(const QString& message, const QString& file, bool reading) {
    // The path appears in every message as an absolute path with the platform's own separators.
    const QString name = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    // A message starting "Interface not supported" gets a namespace explanation, whether reading
    // or writing.
    if (message.startsWith(QLatin1String("Interface not supported")))
        return message + QLatin1Char('\n') +
               QStringLiteral(
                   "The file %1 is not an Arachne exchange document in the namespace %2. Check the "
                   "file, or set the namespace under Program > Arachne namespace. The tables are "
                   "as they were.")
                   .arg(name, arachneNamespace());
    // Only on reading does a message containing "\nLine: " get the well-formed XML explanation.
    if (reading && message.contains(QLatin1String("\nLine: ")))
        return message + QLatin1Char('\n') +
               QStringLiteral("The file %1 is not well-formed XML: it may be cut off or damaged. Check the "
                              "file or export it again. The tables are as they were.")
                   .arg(name);
    return message + QLatin1Char('\n') +
           (reading ? QStringLiteral("The file %1 was not imported; the tables are as they were.").arg(name)
                    : QStringLiteral(
                          "The file %1 was not written; check the folder and the disk, then export again.")
                          .arg(name));
}

} // namespace

std::optional<ems::EmsDataset::Fetched> fetchProjectsOnWorker(WorkRunner& work, ems::EmsSource& ems,
                                                              const QString& condition) {
    // The interrupt link is kept in a local, so it lasts for the whole fetchProjects call.
    return work.run(QStringLiteral("Reading the projects..."), [&](WorkRunner::Job& job) {
        const auto interrupt = ems.emcConnection.interruptWith(job.interrupt());
        return ems.fetchProjects(condition);
    });
}

bool openOnWorker(WorkRunner& work, ems::EmsSource& ems, const QString& step,
                  const std::vector<ems::EmsDataset*>& datasets, const ems::EmsDataset* checked) {
    // Only datasets that are not yet open are fetched. Open ones keep their rows.
    std::vector<ems::EmsDataset*> closed;
    for (ems::EmsDataset* d : datasets)
        if (!d->isOpen()) closed.push_back(d);
    // When nothing is closed and there is nothing to check, the function returns true without
    // starting any work.
    if (closed.empty() && !checked) return true;
    auto fetched = work.run(step, [&](WorkRunner::Job& job) {
        const auto interrupt = ems.emcConnection.interruptWith(job.interrupt());
        std::vector<ems::EmsDataset::Fetched> rows;
        const int count = static_cast<int>(closed.size());
        // The job counts count+1 steps, the last one being the field check. With 3 closed datasets
        // it reports 0/4, 1/4 and 2/4 before each fetch, then 3/4 before checkFields(). A false
        // result from report() stops the loop.
        for (int i = 0; i < count && job.report(i, count + 1); ++i)
            rows.push_back(closed[static_cast<size_t>(i)]->fetch());
        if (checked && job.report(count, count + 1)) checked->checkFields();
        return rows;
    });
    if (!fetched) return false;
    // Rows are installed here, on the calling thread, in the same order as `closed`, so fetched[i]
    // belongs to closed[i].
    for (size_t i = 0; i < closed.size(); ++i)
        closed[i]->install(std::move((*fetched)[i]));
    return true;
}

// Reading and building are two pieces of work, since the datasets take the rows on this thread; the user
// sees one step.
std::optional<PreparedData> prepareOnWorker(WorkRunner& work, ems::EmsSource& ems, bool persons,
                                            const PrepareHeader& header) {
    std::optional<ems::PreparationRead> read;
    try {
        read = work.run(kPreparationStep, [&](WorkRunner::Job& job) {
            const auto interrupt = ems.emcConnection.interruptWith(job.interrupt());
            job.progress().enter(QStringLiteral("Reading eMS in one snapshot..."));
            return ems.readForPreparation(persons);
        });
    } catch (const Error& failure) {
        // When the eMS project dataset is already open, the failure is thrown again unchanged.
        // Otherwise the connection hint is added.
        if (ems.emsProject.isOpen()) throw;
        throw Error(failure.message() +
                    QStringLiteral("\nThe eMS database is not connected: fill in \"MariaDB connection\", "
                                   "tick \"Connect eMS database\", then prepare again."));
    }
    if (!read) return std::nullopt;
    // The snapshot is installed before building, because the sources below read from these
    // datasets.
    ems.install(*read);
    // The persons dataset is passed only when persons were requested. The last source points into
    // `read`, which lives until the second run ends.
    const PrepareSources sources{ems.emsProgramme,
                                 ems.emsProject,
                                 ems.AemsPartner,
                                 ems.emsInvoices,
                                 persons ? &ems.emsPersons : nullptr,
                                 &*read};
    return work.run(kPreparationStep,
                    [&](WorkRunner::Job& job) { return buildArachneData(sources, header, job.progress()); });
}

bool exportOnWorker(WorkRunner& work, StagingData& data, exchange::XMLDocument& written,
                    const QString& fileName) {
    try {
        // enterFinalStep is handed to the export as a callback, so saving the file shows as its
        // own final step.
        return work.runVoid(QStringLiteral("Exporting Arachne XML..."), [&](WorkRunner::Job& job) {
            exportArachneXml(data, written, fileName, job.progress(),
                             [&job] { return job.enterFinalStep(QStringLiteral("Saving the file...")); });
        });
    } catch (const Error& e) {
        // The failure is thrown again with the explanation for writing.
        throw Error(explainedFileFailure(e.message(), fileName, false));
    }
}

std::optional<ImportedData> importOnWorker(WorkRunner& work, int personCounter, exchange::XMLDocument& loaded,
                                           const QString& fileName) {
    try {
        // The failure is thrown again with the explanation for reading.
        return work.run(QStringLiteral("Importing Arachne XML..."), [&](WorkRunner::Job& job) {
            return loadArachneXml(personCounter, loaded, fileName, job.progress());
        });
    } catch (const Error& e) {
        throw Error(explainedFileFailure(e.message(), fileName, true));
    }
}

} // namespace vantrel::app
