#include "xmldom/BlockFrames.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "xmldom/NodeRules.h"
#include "xmldom/OpenTree.h"
#include "xmldom/XmlText.h"
#include "xmldom/StopSignal.h"

namespace xmldom {

namespace {

// A name of a frame in UTF-8, or EXMLDocError unless it is a plain name.
std::string PlainName(const WideString& name, const char* what) {
    std::string utf8 = RequireName(name, what);
    if (utf8.find(':') != std::string::npos || utf8 == "xmlns")
        throw EXMLDocError(Format("\"%s\" is no plain %s", WideToAnsi(name).c_str(), what));
    return utf8;
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Setting an attribute that a document type declares, or one of an HTML
// document, may enter it in the document's table of IDs; an attribute node
// shared by many elements could stand there for one of them only.
bool DeclaresAttributes(xmlDocPtr doc) {
    if (doc->type == XML_HTML_DOCUMENT_NODE) return true;
    for (const xmlDtdPtr dtd : {doc->intSubset, doc->extSubset})
        if (dtd && dtd->attributes) return true;
    return false;
}

struct FrameElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// One walk over a tree. It keeps its place in each child list by the next
// sibling, and finds it again by position once a handler changed a list.
class Walk {
public:
    Walk(OpenTree& tree, const TBlockFraming& framing)
        : tree_(tree),
          doc_(tree.Doc()),
          framing_(framing),
          blockName_(ToXml(framing.blockName)),
          keyName_(ToXml(framing.keyName)),
          asciiPrefix_(IsAscii(framing.keyPrefix)),
          shared_(!DeclaresAttributes(tree.Doc())) {
        for (const TFrameElement& element : framing.frame) {
            FrameElement made{PlainName(element.name, "element name"), {}};
            for (const auto& [name, value] : element.attributes) {
                RequireXmlChars(value, "The attribute value");
                made.attributes.emplace_back(PlainName(name, "attribute name"), ToXml(value));
            }
            frame_.push_back(std::move(made));
        }
        const auto [prefix, local] = SplitQName(keyName_);
        keyPrefix_ = prefix;
        keyLocal_ = local;
        keyIsNamespace_ = keyName_ == "xmlns" || keyPrefix_ == "xmlns";
        chains_.resize(frame_.size());
        objects_.resize(frame_.size() + 1);
        // <name a="v"...></name> for each element.
        for (const FrameElement& element : frame_) {
            frameBytes_ += 2 * element.name.size() + 5;
            for (const auto& [name, value] : element.attributes) frameBytes_ += name.size() + value.size() + 4;
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // A save makes room at once for what the frames add to the document.
    ~Walk() { tree_.SetSaveSizeHint(tree_.SaveSizeHint() + framedBytes_); }

    // The children of parent, as its child list shows them.
    void Children(xmlNodePtr parent) {
        if (parent->type == XML_ENTITY_REF_NODE) {
            // The copies of the entity's content, made once; the list of
            // them never changes.
            const std::vector<xmlNodePtr>& content = tree_.EntityContent(parent);
            const std::size_t count = content.size();
            for (std::size_t i = 0; i < count; ++i) Visit(content[i]);
            return;
        }
        const int offset = IsDocument(parent) && tree_.HasDeclaration() ? 1 : 0;
        int count = offset;
        if (HoldsChildren(parent))
            for (xmlNodePtr child = parent->children; child; child = child->next) ++count;
        xmlNodePtr child = nullptr;
        std::size_t epoch = epoch_;
        // Position 0 of a document with a declaration is the declaration.
        for (int i = offset; i < count; ++i) {
            if (epoch != epoch_) {
                child = ChildAt(parent, offset, i);
                epoch = epoch_;
            } else {
                child = child ? child->next : parent->children;
                // A list that a handler shortened ends before count.
                if (!child) RaiseIndexError(i);
            }
            Visit(child);
        }
    }

private:
    // The child at index of parent's list as it is now, or the list's error
    // for a position beyond its end.
    static xmlNodePtr ChildAt(xmlNodePtr parent, int offset, int index) {
        xmlNodePtr child = HoldsChildren(parent) ? parent->children : nullptr;
        for (int at = offset; child && at < index; ++at) child = child->next;
        if (!child) RaiseIndexError(index);
        return child;
    }

    void Visit(xmlNodePtr child) {
        ThrowIfStopSignalRaised();
        switch (child->type) {
            case XML_ELEMENT_NODE:
                if (!(child->ns && child->ns->prefix) && blockName_ == AsChars(child->name) && IsBlock(child)) {
                    Frame(child);
                    return;
                }
                Children(child);
                return;
            case XML_ENTITY_REF_NODE:
            case XML_DOCUMENT_NODE:
            case XML_HTML_DOCUMENT_NODE:
            case XML_DOCUMENT_FRAG_NODE:
                Children(child);
                return;
            default:
                // Text, comments, processing instructions and the document
                // type hold no children.
                return;
        }
    }

    xmlAttrPtr KeyAttribute(xmlNodePtr element) const { return FindAttribute(element, keyPrefix_, keyLocal_); }

    // The key of element as 8-bit text in the locale's code page, read as
    // Attributes reads it and converted as a Variant converts it: a missing
    // key is Null (EVariantTypeCastError) or, without doAttrNull, empty.
    AnsiString Key(xmlNodePtr element) {
        if (keyIsNamespace_) return tree_.NodeFor(element)->Attributes(framing_.keyName);
        const xmlAttrPtr attr = KeyAttribute(element);
        if (!attr) {
            if (tree_.Owner().options & doAttrNull) return Variant::Null();
            return AnsiString();
        }
        std::string utf8 = tree_.AttributeText(attr);
        if (CodeSetIsUtf8()) return utf8;  // the tree's text is valid UTF-8
        return WideToAnsi(Utf8ToWide(utf8));
    }

    bool IsBlock(xmlNodePtr element) {
        // Most keys are one text node: compared where they are.
        if (!keyIsNamespace_ && asciiPrefix_ && CodeSetIsUtf8()) {
            const xmlAttrPtr attr = KeyAttribute(element);
            if (attr && attr->children && attr->children->type == XML_TEXT_NODE && !attr->children->next)
                return ViewOf(attr->children->content).starts_with(framing_.keyPrefix);
        }
        return StartsStr(framing_.keyPrefix, Key(element));
    }

    // The change of node that work makes, as the node's own operation makes
    // it; a handler that changed a child list has the walk find its places
    // again.
    template <class Work>
    decltype(auto) Change(xmlNodePtr node, IXMLNodePtr& object, TNodeChange kind, Work&& work) {
        const std::size_t lists = tree_.ListChanges();
        return OpenTree::Change::Run(tree_, node, kind, object, [&]() -> decltype(auto) {
            if (tree_.ListChanges() != lists) ++epoch_;
            return work();
        });
    }

    // The attribute lists that the elements of one level of the frame in
    // namespace ns share: one for each number of attributes set so far,
    // held by an element of their own that is in no list.
    const std::vector<xmlAttrPtr>& Chains(std::size_t level, xmlNsPtr ns) {
        auto& byNamespace = chains_[level];
        const auto found = byNamespace.find(ns);
        if (found != byNamespace.end()) return found->second;
        const FrameElement& element = frame_[level];
        std::vector<xmlAttrPtr> lists;
        for (std::size_t count = 1; count <= element.attributes.size(); ++count) {
            xmlNodePtr holder = xmlNewDocNode(doc_, ns, AsXmlChars(element.name), nullptr);
            if (!holder) throw EXMLDocError(TreeMemory::OutOfMemory());
            for (std::size_t k = 0; k < count; ++k)
                SetAttribute(holder, nullptr, element.attributes[k].first.c_str(),
                             element.attributes[k].second.c_str());
            lists.push_back(holder->properties);
        }
        return byNamespace.emplace(ns, std::move(lists)).first->second;
    }

    // AddChild(name, -1) on parent.
    xmlNodePtr AddChild(xmlNodePtr parent, IXMLNodePtr& object, const std::string& name) {
        xmlNsPtr ns = ChildNamespace(tree_, parent, {});
        return Change(parent, object, ncInsertChild,
                      [&] { return AddElement(tree_, parent, ns, name.c_str(), nullptr); });
    }

    // SetAttributes for the attribute at index of the frame's level.
    void SetAttributeAt(xmlNodePtr element, IXMLNodePtr& object, std::size_t level, std::size_t index) {
        Change(element, object, ncAddAttribute, [&] {
            if (shared_) {
                // An element that holds what every frame's holds so far
                // takes the next shared list.
                const std::vector<xmlAttrPtr>& chain = Chains(level, element->ns);
                if (element->properties == (index == 0 ? nullptr : chain[index - 1])) {
                    element->properties = chain[index];
                    return;
                }
            }
            const auto& [name, value] = frame_[level].attributes[index];
            SetAttribute(element, nullptr, name.c_str(), value.c_str());
        });
    }

    // SetText on the innermost element.
    void SetText(xmlNodePtr element, IXMLNodePtr& object, const AnsiString& name) {
        std::string utf8;
        if (CodeSetIsUtf8() && asciiPrefix_) {
            utf8 = name;  // what is left of the tree's UTF-8 around ASCII
        } else {
            const WideString text = AnsiToWide(name);
            RequireValidContent(XML_TEXT_NODE, text);
            utf8 = ToXml(text);
        }
        Change(element, object, ncUpdateValue, [&] { SetElementText(tree_, element, utf8.c_str()); });
    }

    void Frame(xmlNodePtr block) {
        // A tree over the bound on trees' memory gets no more frames.
        if (tree_.Memory().OverBound()) throw EXMLDocError(tree_.Memory().OutOfMemoryIn());
        if (tree_.InEntityContent(block))
            throw EXMLDocError("The node is part of an entity's content and cannot be changed");
        struct Release {
            std::vector<IXMLNodePtr>& objects;
            ~Release() {
                for (IXMLNodePtr& object : objects) object.reset();
            }
        } release{objects_};
        xmlNodePtr parent = block;
        for (std::size_t level = 0; level < frame_.size(); ++level) {
            xmlNodePtr element = AddChild(parent, objects_[level], frame_[level].name);
            for (std::size_t index = 0; index < frame_[level].attributes.size(); ++index)
                SetAttributeAt(element, objects_[level + 1], level, index);
            parent = element;
        }
        framedBytes_ += frameBytes_;
        if (frame_.empty()) return;
        const AnsiString name = ReplaceFirst(Key(block), framing_.keyPrefix, "");
        framedBytes_ += name.size();
        SetText(parent, objects_[frame_.size()], name);
    }

    OpenTree& tree_;
    xmlDocPtr doc_;
    const TBlockFraming& framing_;
    const std::string blockName_;
    const std::string keyName_;
    std::string keyPrefix_, keyLocal_;
    bool keyIsNamespace_ = false;
    const bool asciiPrefix_;
    const bool shared_;
    std::vector<FrameElement> frame_;
    std::vector<std::map<xmlNsPtr, std::vector<xmlAttrPtr>>> chains_;
    // The node objects of the block and its frame while it is made, for the
    // handler.
    std::vector<IXMLNodePtr> objects_;
    // The times a handler changed lists.
    std::size_t epoch_ = 0;
    // What a frame takes in a save without its text, and what the frames
    // made so far take.
    std::size_t frameBytes_ = 0;
    std::size_t framedBytes_ = 0;
};

}  // namespace

}  // namespace xmldom

void FrameBlocks(const IXMLNodePtr& node, const TBlockFraming& framing) {
    if (!node) throw EXMLDocError("There is no node to walk");
    auto* impl = dynamic_cast<xmldom::NodeImpl*>(node.get());
    if (!impl) throw EXMLDocError("The node does not come from this document component");
    xmldom::Walk walk(impl->Tree(), framing);
    // The declaration has no children.
    if (!impl->IsDeclaration()) walk.Children(impl->Node());
}

namespace {

// Visits the blocks under node, depth first in document order, each with
// the text of its key (none: it has no key attribute) and whether that text
// begins with the prefix: a play area, whose inside is not walked, as the
// framing walk reads it. visit returns false to end the walk.
template <class Visit>
void VisitBlocks(const IXMLNodePtr& node, const TBlockFraming& framing, Visit visit) {
    auto* impl = dynamic_cast<xmldom::NodeImpl*>(node.get());
    if (!impl || impl->IsDeclaration()) return;
    const std::string blockName = xmldom::ToXml(framing.blockName);
    const std::string keyName = xmldom::ToXml(framing.keyName);
    const auto [keyPrefix, keyLocal] = xmldom::SplitQName(keyName);
    const std::string prefix(keyPrefix), local(keyLocal);
    std::vector<xmlNodePtr> todo;
    auto push = [&](xmlNodePtr parent) {
        if (!xmldom::HoldsChildren(parent)) return;
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr child = parent->children; child; child = child->next) children.push_back(child);
        todo.insert(todo.end(), children.rbegin(), children.rend());
    };
    push(impl->Node());
    while (!todo.empty()) {
        const xmlNodePtr at = todo.back();
        todo.pop_back();
        if (at->type != XML_ELEMENT_NODE && at->type != XML_DOCUMENT_NODE) continue;
        if (at->type == XML_ELEMENT_NODE && !(at->ns && at->ns->prefix) && blockName == xmldom::AsChars(at->name)) {
            std::optional<std::string> key;
            if (const xmlAttrPtr attribute = xmldom::FindAttribute(at, prefix, local))
                key = impl->Tree().AttributeText(attribute);
            const bool area = key && std::string_view(*key).starts_with(framing.keyPrefix);
            if (!visit(at, key, area)) return;
            if (area) continue;
        }
        push(at);
    }
}

}  // namespace

std::vector<int> LinesOfBlocksWithoutKey(const IXMLNodePtr& node, const TBlockFraming& framing, std::size_t max) {
    std::vector<int> lines;
    if (max == 0) return lines;
    VisitBlocks(node, framing, [&](xmlNodePtr at, const std::optional<std::string>& key, bool) {
        if (!key) lines.push_back(static_cast<int>(xmlGetLineNo(at)));
        return lines.size() < max;
    });
    return lines;
}

std::vector<TBlockPlace> BlocksOf(const IXMLNodePtr& node, const TBlockFraming& framing) {
    std::vector<TBlockPlace> blocks;
    VisitBlocks(node, framing, [&](xmlNodePtr at, std::optional<std::string>& key, bool area) {
        if (area) blocks.push_back({static_cast<int>(xmlGetLineNo(at)), std::move(*key)});
        return true;
    });
    return blocks;
}
