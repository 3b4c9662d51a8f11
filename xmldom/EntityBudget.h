// The bound on what the entity references of a tree stand for once
// expanded. Only xmldom/ includes this header.
#pragma once

#include <cstddef>

#include <libxml/xmlstring.h>

namespace xmldom {

// The bound on what a tree's entity references may stand for. libxml2 keeps
// a reference to an internal entity as a reference; the layer expands it
// where the DOM shows its content: the copies that a reference lists, and
// an attribute's value read through it. A small entity referenced many times
// would otherwise take memory and time far beyond the document's size. As
// newer libxml2 versions bound their own expansion of entities, what the
// references of one tree stand for is bounded by the size of its source
// (the file, or the stored text in UTF-8): five times that size, at least
// 1,000,000 bytes whatever the size and at most 1 GiB. Counted is, as
// libxml2 counts it, each reference expanded: its entity's content as the
// document declares it (in bytes, its own references not expanded) and a
// fixed cost of 20 bytes; in an attribute's value, the bytes its references
// stand for and 20 bytes each. Besides, the copies of one tree are at most
// 100,000 nodes. Beyond the bound the expansion fails with EXMLDocError,
// naming the entity.
//
// The tree's own budget (OpenTree::EntityCopies) counts what stays with the
// tree as long as it lives (copies, and values read). Whatever writes
// references as their content into a text of its own, such as the page of
// a save, spends a budget of its own of the same bound, one per text:
// EntityBudget(tree.SourceBytes()).
class EntityBudget {
public:
    static constexpr std::size_t kAmplification = 5;
    static constexpr std::size_t kCeiling = std::size_t(1) << 30;
    static constexpr std::size_t kReferenceCost = 20;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // The fuzz build reaches the bound with documents of a kilobyte, so that
    // an input that does takes a millisecond instead of a second.
    static constexpr std::size_t kAllowance = 4000;
    static constexpr std::size_t kMaxNodes = 400;
#else
    static constexpr std::size_t kAllowance = 1000000;
    static constexpr std::size_t kMaxNodes = 100000;
#endif

    // The most that the references of a source of sourceBytes may stand for.
    static std::size_t LimitFor(std::size_t sourceBytes);

    explicit EntityBudget(std::size_t sourceBytes)
        : sourceBytes_(sourceBytes), limit_(LimitFor(sourceBytes)) {}

    // Counts bytes (and nodes) made in expanding entity, the entity named
    // that (UTF-8); raises EXMLDocError naming it once the bound is passed.
    void Spend(std::size_t bytes, const xmlChar* entity, std::size_t nodes = 0);
    std::size_t Spent() const { return spent_; }
    std::size_t Limit() const { return limit_; }

private:
    std::size_t sourceBytes_;
    std::size_t limit_;
    std::size_t spent_ = 0;
    std::size_t nodes_ = 0;
};

}  // namespace xmldom
