/*
 * A save goes open, write, then commit. openSaveFile checks the target and opens the temporary
 * file, DeviceWriter sends bytes to it in pieces, and commitSaveFile flushes, checks the writer
 * and replaces the target. errno is cleared before each call, so a nonzero value afterwards came
 * from that call.
 */
#include "exchange/SaveFile.h"

#include "Error.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace vantrel::exchange::detail {
namespace {

// Why a file operation failed: the operating system's reason when it left one, else Qt's.
QString failureReason(const QFileDevice& file, int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
}

[[noreturn]] void failSaving(const QString& fileName, const QString& reason) {
    throw Error(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, reason));
}

} // namespace

void DeviceWriter::flush() {
    if (ok_ && !buffer_.empty()) {
        errno = 0;
        if (device_.write(buffer_.data(), qint64(buffer_.size())) != qint64(buffer_.size())) {
            ok_ = false;
            error_ = errno;
        }
    }
    // Cleared even after a failure, so later writes do not pile up; once ok_ is false nothing more
    // is written and the first error is kept.
    buffer_.clear();
}

std::unique_ptr<QSaveFile> openSaveFile(const QString& fileName) {
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        failSaving(fileName, QStringLiteral("it exists and is not a regular file"));
    auto file = std::make_unique<QSaveFile>(fileName);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly)) failSaving(fileName, failureReason(*file, errno));
    return file;
}

void requireWritten(QSaveFile& file, const DeviceWriter& writer) {
    if (writer.ok()) return;
    const QString reason = failureReason(file, writer.error());
    // Abandoned before throwing, so the target is never replaced by a partly written file.
    file.cancelWriting();
    failSaving(file.fileName(), reason);
}

void commitSaveFile(QSaveFile& file, DeviceWriter& writer) {
    // Fewer than kPiece bytes may still wait in the buffer.
    writer.flush();
    requireWritten(file, writer);
    errno = 0;
    if (!file.commit()) failSaving(file.fileName(), failureReason(file, errno));
}

} // namespace vantrel::exchange::detail
