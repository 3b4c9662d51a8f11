// The memory of one libxml2 tree. While a TreeMemory is in use on a thread
// (TreeMemory::Use), every allocation that libxml2 makes on that thread comes
// from it, in large chunks, one block behind the other. Blocks are not freed
// one by one: all of them go back at once when the TreeMemory is destroyed,
// which spares the free of every node of a tree and keeps the nodes of a
// parse in document order in memory. The chunks of trees that went are kept
// for the next ones while trees come one after another, up to a sixteenth
// of the machine's memory, which the kernel may take back when it needs it;
// two seconds after the last tree took or gave back a chunk, they go back to
// the system (the pool's policy is in TreeMemory.cpp, with the pool).
//
// libxml2 reaches it through its memory functions (xmlMemSetup), which the
// first TreeMemory installs for the whole process, once libxml2 has made its
// global state (EnsureParserReady), so that none of that state lives in a
// tree. Outside a Use they pass every call on to the functions that were in
// place before. Only xmldom/ includes this header.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <libxml/tree.h>

namespace xmldom {

// The memory of one tree, as the header's comment tells. What always holds
// of it, and what builds with asserts check:
// - Every block begins on an 8-byte boundary and takes its size rounded up
//   to 8 bytes (with a red zone behind it under AddressSanitizer).
// - Chunks are mapped on 2 MB boundaries in multiples of 2 MB and end below
//   2^47, the 47-bit user address space whose every 2 MB one bit tells
//   whether it is tree memory; no block outside that space is.
// - Only the block handed out last can be given back (Release) or grow or
//   shrink where it stands (Reallocate); it lies at the end of the room
//   handed out in the last chunk. Any other block released stays taken
//   until the TreeMemory goes. Only a block of this TreeMemory may be
//   released or reallocated here.
// - A Use (or Suspend) belongs to the thread that made it: it ends on that
//   thread, and Uses nested on a thread end the innermost first.
class TreeMemory {
public:
    TreeMemory();
    ~TreeMemory();
    TreeMemory(const TreeMemory&) = delete;
    TreeMemory& operator=(const TreeMemory&) = delete;

    // libxml2 allocates from memory on this thread while the object lives.
    // Uses nest; the innermost one counts.
    class Use {
    public:
        explicit Use(TreeMemory& memory);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        TreeMemory* memory_;
        TreeMemory* previous_;
    };

    // No tree memory is in use on this thread while the object lives: for
    // code outside the layer, which the layer calls back while it works on
    // a tree (a change handler), and whose allocations are none of the tree's.
    class Suspend {
    public:
        Suspend();
        ~Suspend();
        Suspend(const Suspend&) = delete;
        Suspend& operator=(const Suspend&) = delete;

    private:
        TreeMemory* suspended_;
    };

    // Frees a document whose tree lives in this memory: libxml2 frees its
    // tables and lets go of its dictionary; its nodes go with the memory.
    void FreeDocument(xmlDocPtr doc);

    // Bytes of the blocks handed out that still take room: a block given
    // back by Release, and the room a block gave up as it shrank in place,
    // no longer count; a block that Reallocate moved counts in both places,
    // since its old room cannot be given back.
    std::size_t Size() const { return size_; }
    // The Size of every TreeMemory alive (while no other thread allocates).
    static std::size_t SizeOfLiveTrees();
    // Gives the chunks kept for the next trees back to the system now,
    // rather than once trees stop coming.
    static void GiveBackPool();
    // The bytes of the chunks kept for the next trees, and of every chunk
    // mapped now, those of the trees alive and those kept.
    static std::size_t PooledBytes();
    static std::size_t MappedBytes();
    // How long the pool keeps its chunks once no tree takes or gives back
    // one: two seconds, unless a test sets a time of its own.
    static void SetPoolIdleTime(std::chrono::milliseconds idle);

    // The bound on the memory of the trees alive together: a quarter of the
    // machine's physical memory, unless a test sets one of its own (0: the
    // quarter again). A chunk that goes beyond it is still mapped, since
    // libxml2 does not take a failed allocation everywhere it makes one; the
    // memory is then over its bound, which the parse and the walks over the
    // tree look at to stop.
    static std::size_t Bound();
    static void SetBound(std::size_t bytes);
    bool OverBound() const { return overBound_; }
    // What a failed allocation, or one over the bound, of the tree memory in
    // use on this thread says: that the bound was passed, naming it, where it
    // was; else out of memory, and what for.
    static std::string OutOfMemory(const std::string& what = std::string());
    // The same of this memory.
    std::string OutOfMemoryIn(const std::string& what = std::string()) const;

    // Called by libxml2's memory functions.
    void* Allocate(std::size_t size);
    void* Reallocate(void* block, std::size_t size);
    void Release(void* block);
    bool Holds(const void* block) const;

private:
    struct Chunk {
        char* begin;
        char* end;
    };
    void AddChunk(std::size_t atLeast);

    std::vector<Chunk> chunks_;
    char* next_ = nullptr;  // free room of the last chunk
    char* end_ = nullptr;
    char* last_ = nullptr;  // the block handed out last, which may grow in place
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
    bool overBound_ = false;
};

}  // namespace xmldom
