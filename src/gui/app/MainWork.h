#pragma once
// The main window's long work, each piece through the window's runner (app/WorkRunner.h): the work reads
// what does not change while it runs and builds its result aside, for the window to put in place in one
// step. A cancel returns nothing (or false) and has changed nothing; a failure is thrown, its message
// saying on a second line what it means for the user.

#include "ems/EmsDataset.h"
#include "prepare/Import.h"
#include "prepare/Prepare.h"

#include <QString>

#include <optional>
#include <vector>

namespace vantrel {
class StagingData;
namespace ems {
class EmsSource;
}
namespace exchange {
class XMLDocument;
}
} // namespace vantrel

namespace vantrel::app {

class WorkRunner;

// The step a preparation shows in its progress dialog.
inline const QString kPreparationStep = QStringLiteral("Preparing Arachne data...");

// The eMS projects whose status meets `condition`.
std::optional<ems::EmsDataset::Fetched> fetchProjectsOnWorker(WorkRunner& work, ems::EmsSource& ems,
                                                              const QString& condition);

// Opens the closed ones of `datasets`: their rows are fetched on the worker thread, in order, and put in
// place here together; then checks the fields of `checked` there, reading no row. All or nothing: a
// failure (thrown) or a cancel (false) opens none of them.
bool openOnWorker(WorkRunner& work, ems::EmsSource& ems, const QString& step,
                  const std::vector<ems::EmsDataset*>& datasets, const ems::EmsDataset* checked = nullptr);

// Reads eMS as it is now in one snapshot, shows it in the eMS datasets (the first page then shows these
// rows) and builds the staging tables from it aside, with persons when `persons`.
std::optional<PreparedData> prepareOnWorker(WorkRunner& work, ems::EmsSource& ems, bool persons,
                                            const PrepareHeader& header);

// Writes the staging tables to `fileName` through `written`, which is left empty. The document is
// written to a file beside the target as it is built, never held whole; the target is replaced only at
// the end, and a cancel before that end leaves it as it was.
bool exportOnWorker(WorkRunner& work, StagingData& data, exchange::XMLDocument& written,
                    const QString& fileName);

// Loads `fileName` into `loaded` and builds the staging tables from it aside, the person counter going
// on from personCounter.
std::optional<ImportedData> importOnWorker(WorkRunner& work, int personCounter, exchange::XMLDocument& loaded,
                                           const QString& fileName);

} // namespace vantrel::app
