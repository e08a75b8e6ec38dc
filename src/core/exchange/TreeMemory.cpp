#include "exchange/TreeMemory.h"

#include <pugixml.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace vantrel::exchange::detail {
namespace {

// What a finished parse leaves touched and unused (the rest of its last chunk, and the chunks touched ahead
// and not taken) adds to the peak memory of the program, so both are kept small. The second thread mostly
// trails the parser, which takes memory faster than it is touched; a longer lead gained 2% at most.
constexpr std::size_t kChunk = std::size_t(1) << 20;
constexpr std::size_t kAhead = std::size_t(4) << 20; // touched and not yet taken, at most
constexpr std::size_t kAlign = 64;                   // of each block: a cache line
constexpr std::size_t kPage = 4096;                  // the smallest page of the systems we run on

// A chunk's memory comes straight from the system where it can: the allocator's own bookkeeping (its arenas
// for other threads, its thresholds that move with what was freed) made the same parse a third slower in
// some processes than in others. Elsewhere malloc gives it.
char* systemMemory(std::size_t size) {
#if defined(__unix__) || defined(__APPLE__)
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
#else
    return static_cast<char*>(std::malloc(size));
#endif
}

void releaseSystemMemory(char* memory, std::size_t size) {
#if defined(__unix__) || defined(__APPLE__)
    munmap(memory, size);
#else
    (void)size;
    std::free(memory);
#endif
}

struct Chunk {
    char* begin;
    std::size_t size;
    // Blocks taken less blocks given back; the supply adds what it took when it retires the chunk, so the
    // count may go below zero while the chunk is still in use.
    long long blocks = 0;
    bool retired = false;
};

// Every chunk that may still hold blocks, by its first byte, so that a block given back finds its chunk.
class Chunks {
public:
    Chunk* make(std::size_t size) {
        char* begin = systemMemory(size);
        if (!begin) return nullptr;
        const std::lock_guard lock(mutex_);
        held_ += size;
        return &chunks_.emplace(begin, Chunk{begin, size}).first->second;
    }

    // The supply is done with `chunk`, having taken `taken` blocks from it.
    void retire(Chunk* chunk, long long taken) {
        const std::lock_guard lock(mutex_);
        chunk->blocks += taken;
        chunk->retired = true;
        freeIfDone(chunk);
    }

    // Gives back a block taken from a chunk; false when `block` is not in one (malloc gave it).
    bool giveBack(void* block) {
        const std::lock_guard lock(mutex_);
        if (chunks_.empty()) return false;
        auto at = chunks_.upper_bound(static_cast<char*>(block));
        if (at == chunks_.begin()) return false;
        Chunk& chunk = (--at)->second;
        if (static_cast<char*>(block) >= chunk.begin + chunk.size) return false;
        --chunk.blocks;
        freeIfDone(&chunk);
        return true;
    }

    std::size_t held() {
        const std::lock_guard lock(mutex_);
        return held_;
    }

private:
    void freeIfDone(Chunk* chunk) {
        if (!chunk->retired || chunk->blocks != 0) return;
        char* begin = chunk->begin;
        const std::size_t size = chunk->size;
        held_ -= size;
        chunks_.erase(begin);
        releaseSystemMemory(begin, size);
    }

    std::mutex mutex_;
    std::map<char*, Chunk, std::less<>> chunks_;
    std::size_t held_ = 0; // bytes of chunks not yet freed
};

Chunks& chunks() {
    static auto* all = new Chunks; // never destroyed: trees may be freed during exit
    return *all;
}

} // namespace

struct TreeMemory::Supply {
    explicit Supply(std::size_t expected) : budget(expected), toucher([this] { touchAhead(); }) {}

    ~Supply() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_one();
        toucher.join();
        for (Chunk* chunk : ready)
            chunks().retire(chunk, 0);
        if (current) chunks().retire(current, taken);
    }

    void* take(std::size_t size) {
        size = (size + kAlign - 1) / kAlign * kAlign;
        if (!current || used + size > current->size) {
            if (current) chunks().retire(current, taken);
            current = next(size);
            used = 0;
            taken = 0;
            if (!current) return std::malloc(size);
        }
        void* block = current->begin + used;
        used += size;
        ++taken;
        return block;
    }

    // A chunk of at least `size` bytes: the next touched one, or a new one when none is ready.
    Chunk* next(std::size_t size) {
        {
            const std::lock_guard lock(mutex);
            if (!ready.empty() && ready.front()->size >= size) {
                Chunk* chunk = ready.front();
                ready.pop_front();
                readyBytes -= chunk->size;
                changed.notify_one();
                return chunk;
            }
            made += std::max(kChunk, size);
        }
        return chunks().make(std::max(kChunk, size));
    }

    // On the second thread: keeps touched chunks ready, up to kAhead bytes of them and `budget` in all.
    void touchAhead() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || (readyBytes < kAhead && made < budget); });
            if (stopping) return;
            made += kChunk;
            lock.unlock();
            Chunk* chunk = chunks().make(kChunk);
            if (chunk)
                for (std::size_t at = 0; at < chunk->size; at += kPage)
                    static_cast<volatile char*>(chunk->begin)[at] = 0;
            lock.lock();
            if (!chunk) return;
            ready.push_back(chunk);
            readyBytes += chunk->size;
        }
    }

    const std::size_t budget;
    // Taken on the parsing thread.
    Chunk* current = nullptr;
    std::size_t used = 0;
    long long taken = 0;
    // Shared with the toucher.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk*> ready;
    std::size_t readyBytes = 0;
    std::size_t made = 0; // bytes of chunks made, touched or not
    bool stopping = false;
    std::thread toucher; // last: starts when the rest is ready
};

namespace {

thread_local TreeMemory::Supply* tActive = nullptr;

void* allocate(std::size_t size) {
    return tActive ? tActive->take(size) : std::malloc(size);
}

void deallocate(void* block) {
    if (block && !chunks().giveBack(block)) std::free(block);
}

// Installed before main, so that no block is given back to a function other than the one that gave it. Both
// do what pugixml's own do for any block not taken from a chunk.
[[maybe_unused]] const bool installed = [] {
    pugi::set_memory_management_functions(allocate, deallocate);
    return true;
}();

} // namespace

TreeMemory::TreeMemory(std::size_t expected)
    : supply_(std::make_unique<Supply>(expected)), outer_(std::exchange(tActive, supply_.get())) {}

TreeMemory::~TreeMemory() {
    tActive = outer_;
}

std::size_t TreeMemory::heldBytes() {
    return chunks().held();
}

} // namespace vantrel::exchange::detail
