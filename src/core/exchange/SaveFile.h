#pragma once
// Saving a file in place of another: the bytes go to a temporary file beside the target, through a writer
// that sends them in large pieces and keeps the operating system's reason for the first failed write, and
// the target is replaced only once everything is written. Every failure throws Error("Cannot save file
// "<name>": <reason>") and leaves the target as it was.

#include <QSaveFile>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::exchange::detail {

class DeviceWriter : public pugi::xml_writer {
public:
    explicit DeviceWriter(QIODevice& device) : device_(device) {}
    void write(const void* data, size_t size) override {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= kPiece) flush();
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    void flush();
    bool ok() const { return ok_; }
    int error() const { return error_; }

private:
    static constexpr std::size_t kPiece = std::size_t(1) << 16;
    QIODevice& device_;
    std::string buffer_;
    bool ok_ = true;
    int error_ = 0; // errno of the first failed write (Qt reports it as "Unknown error")
};

// Opens the temporary file that replaces `fileName` when committed. A device, a pipe or a folder of that
// name is never replaced by a regular file.
std::unique_ptr<QSaveFile> openSaveFile(const QString& fileName);
// Throws, abandoning the temporary file, when a write has failed.
void requireWritten(QSaveFile& file, const DeviceWriter& writer);
// Writes what is left and puts the file in place of the target.
void commitSaveFile(QSaveFile& file, DeviceWriter& writer);

} // namespace vantrel::exchange::detail
