#include "xmldom/TreeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include "xmldom/LibxmlSetup.h"

#if defined(__SANITIZE_ADDRESS__)
#define WORKBENCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WORKBENCH_ASAN 1
#endif
#endif
#ifdef WORKBENCH_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace xmldom {

namespace {

// Under AddressSanitizer tree memory is poisoned except for the blocks handed
// out, with a red zone behind each, so that a read past a block, or of a tree
// that went, is reported as it is for memory from malloc.
#ifdef WORKBENCH_ASAN
constexpr std::size_t kRedZone = 16;
void Poison(const void* begin, std::size_t size) { ASAN_POISON_MEMORY_REGION(begin, size); }
void Unpoison(const void* begin, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(begin, size); }
// How much of a block can be read: up to the first poisoned byte, which ends
// it or its red zone.
std::size_t Readable(const char* block, std::size_t atMost) {
    const void* poisoned = __asan_region_is_poisoned(const_cast<char*>(block), atMost);
    return poisoned ? static_cast<std::size_t>(static_cast<const char*>(poisoned) - block) : atMost;
}
#else
constexpr std::size_t kRedZone = 0;
void Poison(const void*, std::size_t) {}
void Unpoison(const void*, std::size_t) {}
std::size_t Readable(const char*, std::size_t atMost) { return atMost; }
#endif

// Chunks are mapped on 2 MB boundaries in multiples of 2 MB, so that one bit
// per 2 MB of the address space tells whether a block is tree memory: the
// test of every free stays one load, from any thread, without a lock. The
// bit field covers the 47-bit user address space; only the few pages of it
// that stand for mapped chunks are ever touched.
constexpr std::size_t kSlotBits = 21;
constexpr std::size_t kSlot = std::size_t(1) << kSlotBits;
constexpr std::uintptr_t kAddressLimit = std::uintptr_t(1) << 47;
std::atomic<std::uint64_t> slots[(kAddressLimit >> kSlotBits) / 64];

void MarkSlots(const char* begin, const char* end, bool used) {
    assert(reinterpret_cast<std::uintptr_t>(end) <= kAddressLimit && "tree memory lies below 2^47, as the slots do");
    for (std::uintptr_t slot = reinterpret_cast<std::uintptr_t>(begin) >> kSlotBits;
         slot < reinterpret_cast<std::uintptr_t>(end) >> kSlotBits; ++slot) {
        const std::uint64_t bit = std::uint64_t(1) << (slot % 64);
        if (used)
            slots[slot / 64].fetch_or(bit, std::memory_order_relaxed);
        else
            slots[slot / 64].fetch_and(~bit, std::memory_order_relaxed);
    }
}

bool IsTreeMemory(const void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (address >= kAddressLimit) return false;
    const std::uintptr_t slot = address >> kSlotBits;
    return (slots[slot / 64].load(std::memory_order_relaxed) >> (slot % 64)) & 1;
}

// Every block begins on this boundary and takes a multiple of it.
constexpr std::size_t kAlign = 8;

// The tree memory in use on this thread, if any.
thread_local TreeMemory* inUse = nullptr;

// Every TreeMemory alive, to find the owner of a block that grows outside a
// Use (rare: libxml2 grows tree memory only while the tree is worked on).
struct Live {
    std::mutex mutex;
    std::vector<TreeMemory*> memories;
};

Live& LiveMemories() {
    static Live* live = new Live;  // outlives every tree, also at exit
    return *live;
}

TreeMemory* OwnerOf(const void* block) {
    if (inUse && inUse->Holds(block)) return inUse;
    Live& live = LiveMemories();
    const std::lock_guard<std::mutex> lock(live.mutex);
    for (TreeMemory* memory : live.memories)
        if (memory->Holds(block)) return memory;
    return nullptr;
}

// The memory functions libxml2 had before; everything outside a Use goes
// to them.
xmlFreeFunc previousFree = nullptr;
xmlMallocFunc previousMalloc = nullptr;
xmlReallocFunc previousRealloc = nullptr;
xmlStrdupFunc previousStrdup = nullptr;

void* Malloc(std::size_t size) {
    if (TreeMemory* memory = inUse) return memory->Allocate(size);
    return previousMalloc(size);
}

void Free(void* block) {
    if (!block) return;
    if (IsTreeMemory(block)) {
        if (inUse && inUse->Holds(block)) inUse->Release(block);
        return;
    }
    previousFree(block);
}

void* Realloc(void* block, std::size_t size) {
    if (!block) return Malloc(size);
    if (IsTreeMemory(block)) {
        TreeMemory* owner = OwnerOf(block);
        return owner ? owner->Reallocate(block, size) : nullptr;
    }
    return previousRealloc(block, size);
}

char* Strdup(const char* text) {
    if (!inUse) return previousStrdup(text);
    const std::size_t size = std::strlen(text) + 1;
    void* copy = Malloc(size);
    if (copy) std::memcpy(copy, text, size);
    return static_cast<char*>(copy);
}

void InstallMemoryFunctions() {
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureParserReady();
        xmlMemGet(&previousFree, &previousMalloc, &previousRealloc, &previousStrdup);
        xmlMemSetup(&Free, &Malloc, &Realloc, &Strdup);
    });
}

// libxml2 keeps the last error of each thread, with texts it allocated when
// the error was raised. Texts from tree memory must not outlive it, whatever
// thread the tree goes on: they are forgotten as the thread stops using the
// memory, and when it goes.
void ForgetLastErrorIn(const TreeMemory& memory) {
    const xmlError* error = xmlGetLastError();
    if (!error) return;
    for (const void* text : {static_cast<const void*>(error->message), static_cast<const void*>(error->file),
                             static_cast<const void*>(error->str1), static_cast<const void*>(error->str2),
                             static_cast<const void*>(error->str3)}) {
        if (text && IsTreeMemory(text) && memory.Holds(text)) {
            const TreeMemory::Use use(const_cast<TreeMemory&>(memory));
            xmlResetLastError();
            return;
        }
    }
}

std::size_t RoundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

// Chunks of trees that went, for the next trees: memory that the process
// has touched already costs the next tree neither page faults nor the
// kernel's zeroing of fresh pages, as memory that malloc keeps does. This is
// the whole policy of keeping them:
// - Kept are at most a sixteenth of the machine's memory; beyond that chunks
//   are unmapped at once.
// - The kernel may take the pages back whenever it needs them (MADV_FREE).
// - They are kept only while trees come one after another: once no tree has
//   taken a chunk from the pool or given one back for idle, all of them go
//   back to the system, so that a program that rendered once and then waits
//   does not hold the memory of that render. A thread of the pool's own
//   waits for that moment; while the pool is empty it waits for nothing.
struct Pool {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<char*, std::size_t>> chunks;
    std::size_t bytes = 0;
    std::chrono::steady_clock::time_point lastUse;
    std::chrono::milliseconds idle{2000};
    bool giverRuns = false;  // the thread that gives the chunks back
    bool giverWaitsForChunks = false;
    const std::size_t limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 16
                                         : std::size_t(64) << 20;
    }();
};

Pool& ChunkPool() {
    static Pool* pool = new Pool;  // outlives every tree, also at exit
    return *pool;
}

// The bytes of every chunk mapped now, and of those that trees alive hold.
std::atomic<std::size_t> mappedBytes{0};
std::atomic<std::size_t> liveBytes{0};

// The bound on liveBytes; 0: a quarter of the machine's memory.
std::atomic<std::size_t> boundSet{0};

std::size_t QuarterOfMemory() {
    static const std::size_t quarter = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 4
                                         : std::size_t(1) << 30;
    }();
    return quarter;
}

// A size as a message says it.
std::string SizeText(std::size_t bytes) {
    char text[64];
    if (bytes >= (std::size_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (std::size_t(1) << 30));
    else
        std::snprintf(text, sizeof text, "%zu MiB", bytes >> 20);
    return text;
}

void Unmap(const std::vector<std::pair<char*, std::size_t>>& chunks) {
    for (const auto& [begin, size] : chunks) {
        Unpoison(begin, size);
        munmap(begin, size);
        mappedBytes.fetch_sub(size, std::memory_order_relaxed);
    }
}

// The pool's thread: gives every chunk back once the pool has been idle
// for its idle time.
void GiveBackWhenIdle(Pool& pool) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.giverWaitsForChunks = true;
        pool.changed.wait(lock, [&] { return !pool.chunks.empty(); });
        pool.giverWaitsForChunks = false;
        const auto due = pool.lastUse + pool.idle;
        if (std::chrono::steady_clock::now() < due) {
            pool.changed.wait_until(lock, due);
            continue;
        }
        const auto chunks = std::move(pool.chunks);
        pool.chunks.clear();
        pool.bytes = 0;
        lock.unlock();
        Unmap(chunks);
        lock.lock();
    }
}

void ReturnChunk(char* begin, std::size_t size) {
    Pool& pool = ChunkPool();
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.bytes + size <= pool.limit) {
            try {
                if (!pool.giverRuns) {
                    std::thread(GiveBackWhenIdle, std::ref(pool)).detach();
                    pool.giverRuns = true;
                }
                pool.chunks.emplace_back(begin, size);
                pool.bytes += size;
                pool.lastUse = std::chrono::steady_clock::now();
                madvise(begin, size, MADV_FREE);
                // Once the thread waits for the idle time, it reads the
                // last use when that is up: only a thread that waits for
                // chunks is woken, not one for each chunk.
                if (pool.giverWaitsForChunks) pool.changed.notify_one();
                return;
            } catch (...) {
            }
        }
    }
    Unmap({{begin, size}});
}

// A pooled chunk of at least size bytes, the smallest there is.
std::pair<char*, std::size_t> TakeChunk(std::size_t size) {
    Pool& pool = ChunkPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    pool.lastUse = std::chrono::steady_clock::now();
    auto best = pool.chunks.end();
    for (auto chunk = pool.chunks.begin(); chunk != pool.chunks.end(); ++chunk)
        if (chunk->second >= size && (best == pool.chunks.end() || chunk->second < best->second)) best = chunk;
    if (best == pool.chunks.end()) return {nullptr, 0};
    const auto taken = *best;
    pool.chunks.erase(best);
    pool.bytes -= taken.second;
    return taken;
}

// A new chunk of size bytes (a multiple of kSlot) on a kSlot boundary.
char* MapChunk(std::size_t size) {
    // Mapped with room to spare, then cut to the boundary.
    void* mapped = mmap(nullptr, size + kSlot, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* const raw = static_cast<char*>(mapped);
    char* const begin = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(raw), kSlot));
    char* const end = begin + size;
    if (begin > raw) munmap(raw, static_cast<std::size_t>(begin - raw));
    if (raw + size + kSlot > end) munmap(end, static_cast<std::size_t>(raw + size + kSlot - end));
    if (reinterpret_cast<std::uintptr_t>(end) > kAddressLimit) {
        munmap(begin, size);
        return nullptr;
    }
    mappedBytes.fetch_add(size, std::memory_order_relaxed);
    return begin;
}

}  // namespace

TreeMemory::TreeMemory() {
    InstallMemoryFunctions();
    Live& live = LiveMemories();
    const std::lock_guard<std::mutex> lock(live.mutex);
    live.memories.push_back(this);
}

TreeMemory::~TreeMemory() {
    ForgetLastErrorIn(*this);
    liveBytes.fetch_sub(mapped_, std::memory_order_relaxed);
    {
        Live& live = LiveMemories();
        const std::lock_guard<std::mutex> lock(live.mutex);
        live.memories.erase(std::find(live.memories.begin(), live.memories.end(), this));
    }
    for (const Chunk& chunk : chunks_) {
        MarkSlots(chunk.begin, chunk.end, false);
        Poison(chunk.begin, static_cast<std::size_t>(chunk.end - chunk.begin));
        ReturnChunk(chunk.begin, static_cast<std::size_t>(chunk.end - chunk.begin));
    }
}

void TreeMemory::GiveBackPool() {
    Pool& pool = ChunkPool();
    std::vector<std::pair<char*, std::size_t>> chunks;
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        chunks = std::move(pool.chunks);
        pool.chunks.clear();
        pool.bytes = 0;
    }
    Unmap(chunks);
}

std::size_t TreeMemory::PooledBytes() {
    Pool& pool = ChunkPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.bytes;
}

std::size_t TreeMemory::MappedBytes() { return mappedBytes.load(std::memory_order_relaxed); }

void TreeMemory::SetPoolIdleTime(std::chrono::milliseconds idle) {
    Pool& pool = ChunkPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    pool.idle = idle;
    pool.changed.notify_one();
}

std::size_t TreeMemory::SizeOfLiveTrees() {
    Live& live = LiveMemories();
    const std::lock_guard<std::mutex> lock(live.mutex);
    std::size_t size = 0;
    for (const TreeMemory* memory : live.memories) size += memory->Size();
    return size;
}

void TreeMemory::FreeDocument(xmlDocPtr doc) {
    if (!doc) return;
    const Use use(*this);
    // The nodes of the tree need no freeing one by one; the document type,
    // which holds the entities, is freed from its own field.
    doc->children = doc->last = nullptr;
    xmlFreeDoc(doc);
}

TreeMemory::Use::Use(TreeMemory& memory) : memory_(&memory), previous_(inUse) { inUse = &memory; }

TreeMemory::Use::~Use() {
    TreeMemory* memory = inUse;
    assert(memory == memory_ && "a Use ends on the thread that made it, the innermost first");
    inUse = previous_;
    if (!previous_) ForgetLastErrorIn(*memory);
}

TreeMemory::Suspend::Suspend() : suspended_(inUse) { inUse = nullptr; }

TreeMemory::Suspend::~Suspend() {
    assert(!inUse && "a Suspend ends on the thread that made it, after the Uses made inside it");
    inUse = suspended_;
}

std::size_t TreeMemory::Bound() {
    const std::size_t set = boundSet.load(std::memory_order_relaxed);
    return set ? set : QuarterOfMemory();
}

void TreeMemory::SetBound(std::size_t bytes) { boundSet.store(bytes, std::memory_order_relaxed); }

std::string TreeMemory::OutOfMemory(const std::string& what) {
    if (inUse) return inUse->OutOfMemoryIn(what);
    return what.empty() ? std::string("Out of memory") : "Out of memory: " + what;
}

std::string TreeMemory::OutOfMemoryIn(const std::string& what) const {
    if (overBound_)
        return "The template needs more memory than " + SizeText(Bound()) + " for its tree, the most a tree may take" +
               (boundSet.load(std::memory_order_relaxed) == 0 ? " (a quarter of the machine's memory)" : "");
    return what.empty() ? std::string("Out of memory") : "Out of memory: " + what;
}

void TreeMemory::AddChunk(std::size_t atLeast) {
    // Each chunk as large as all before it, from 2 MB up to 64 MB: few
    // chunks for a large tree, little room taken for a small one.
    constexpr std::size_t kLargest = std::size_t(64) << 20;
    std::size_t size = RoundUp(std::max({kSlot, std::min(mapped_, kLargest), atLeast}), kSlot);
    if (liveBytes.load(std::memory_order_relaxed) + size > Bound()) overBound_ = true;
    auto [begin, pooledSize] = TakeChunk(size);
    if (begin) {
        size = pooledSize;
    } else {
        begin = MapChunk(size);
        if (!begin) return;
        // A tree beyond its first chunk is large: huge pages spare it most
        // page faults. The first chunk keeps small pages, so that a small
        // tree takes only the pages it touches.
        if (mapped_ > 0) madvise(begin, size, MADV_HUGEPAGE);
    }
    char* const end = begin + size;
    assert(reinterpret_cast<std::uintptr_t>(begin) % kSlot == 0 && size % kSlot == 0 &&
           "chunks lie on 2 MB boundaries in multiples of 2 MB");
    Poison(begin, size);
    try {
        chunks_.push_back({begin, end});
    } catch (...) {
        ReturnChunk(begin, size);
        return;
    }
    MarkSlots(begin, end, true);
    mapped_ += size;
    liveBytes.fetch_add(size, std::memory_order_relaxed);
    next_ = begin;
    end_ = end;
    last_ = nullptr;
}

void* TreeMemory::Allocate(std::size_t size) {
    // Eight bytes is all that libxml2's structures need.
    if (size > (std::size_t(1) << 48)) return nullptr;
    const std::size_t need = (size == 0 ? kAlign : RoundUp(size, kAlign)) + kRedZone;
    if (need > static_cast<std::size_t>(end_ - next_)) {
        AddChunk(need);
        if (need > static_cast<std::size_t>(end_ - next_)) return nullptr;
    }
    char* const block = next_;
    assert(reinterpret_cast<std::uintptr_t>(block) % kAlign == 0 && "every block begins on an 8-byte boundary");
    next_ += need;
    last_ = block;
    size_ += need;
    assert(size_ <= mapped_ && "what is handed out lies in the chunks");
    Unpoison(block, size);
    return block;
}

void* TreeMemory::Reallocate(void* block, std::size_t size) {
    char* const old = static_cast<char*>(block);
    assert(Holds(old) && "only a block of this memory grows here");
    if (size > (std::size_t(1) << 48)) return nullptr;
    const std::size_t need = (size == 0 ? kAlign : RoundUp(size, kAlign)) + kRedZone;
    // The block handed out last grows or shrinks where it is.
    if (old == last_ && need <= static_cast<std::size_t>(end_ - old)) {
        Poison(old, static_cast<std::size_t>(next_ - old));
        Unpoison(old, size);
        size_ = size_ - static_cast<std::size_t>(next_ - old) + need;
        next_ = old + need;
        return old;
    }
    // Blocks carry no size: the old one ends at the latest where the room
    // handed out in its chunk ends. Copying more than it holds is harmless.
    const char* limit = nullptr;
    for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk) {
        if (old >= chunk->begin && old < chunk->end) {
            limit = chunk == chunks_.rbegin() ? next_ : chunk->end;
            break;
        }
    }
    if (!limit) return nullptr;
    void* const moved = Allocate(size);
    if (!moved) return nullptr;
    std::memcpy(moved, old, Readable(old, std::min(size, static_cast<std::size_t>(limit - old))));
    Release(old);
    return moved;
}

void TreeMemory::Release(void* block) {
    // Only the block handed out last goes back, for the next one to use;
    // under AddressSanitizer any other is poisoned, as a freed block is.
    assert(Holds(block) && "only a block of this memory goes back to it");
    if (block != last_) {
#ifdef WORKBENCH_ASAN
        for (const Chunk& chunk : chunks_)
            if (block >= chunk.begin && block < chunk.end) {
                const char* const at = static_cast<const char*>(block);
                const char* const limit = &chunk == &chunks_.back() ? next_ : chunk.end;
                Poison(at, Readable(at, static_cast<std::size_t>(limit - at)));
                break;
            }
#endif
        return;
    }
    assert(!chunks_.empty() && last_ >= chunks_.back().begin && last_ < next_ &&
           static_cast<std::size_t>(next_ - last_) <= size_ &&
           "the block handed out last ends the room handed out in the last chunk");
    Poison(last_, static_cast<std::size_t>(next_ - last_));
    size_ -= static_cast<std::size_t>(next_ - last_);
    next_ = last_;
    last_ = nullptr;
}

bool TreeMemory::Holds(const void* block) const {
    const char* const at = static_cast<const char*>(block);
    for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk)
        if (at >= chunk->begin && at < chunk->end) return true;
    return false;
}

}  // namespace xmldom
