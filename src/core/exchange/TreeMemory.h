#pragma once
// Memory for the trees pugixml builds while a large document is parsed.
//
// The first touch of each fresh page of memory is a fault the kernel serves, and a large tree touches
// hundreds of megabytes: the faults are about half of what parsing costs. While a TreeMemory lives, the
// trees parsed on its thread take their memory from chunks that a second thread touches ahead of the
// parser, so the faults are taken on another core while the file is read and parsed. Any other allocation
// of pugixml, on any thread, goes to malloc as before. A chunk is freed with the last block taken from it.

#include <cstddef>
#include <memory>

namespace vantrel::exchange::detail {

class TreeMemory {
public:
    // `expected`: about how many bytes the tree will take; no more than that is touched ahead.
    explicit TreeMemory(std::size_t expected);
    ~TreeMemory();
    TreeMemory(const TreeMemory&) = delete;
    TreeMemory& operator=(const TreeMemory&) = delete;

    // Bytes of chunks not yet freed, in all: what the trees parsed so far still hold, and what is touched
    // ahead of a parse.
    static std::size_t heldBytes();

    struct Supply;

private:
    std::unique_ptr<Supply> supply_;
    Supply* outer_; // the supply of a TreeMemory this one stands within, if any
};

} // namespace vantrel::exchange::detail
