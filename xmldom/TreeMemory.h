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
// place before. Only xmldom/
// includes this header.
#pragma once

#include <cstddef>
#include <vector>

#include <libxml/tree.h>

namespace xmldom {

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

    // Bytes handed out so far, blocks given back included.
    std::size_t Size() const { return size_; }
    // The Size of every TreeMemory alive (while no other thread allocates).
    static std::size_t SizeOfLiveTrees();
    // Gives the chunks kept for the next trees back to the system now,
    // rather than once trees stop coming.
    static void GiveBackPool();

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
};

}  // namespace xmldom
