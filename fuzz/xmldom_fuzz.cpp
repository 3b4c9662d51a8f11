// Fuzzes the document object and the template render with each input.
//
// An input that begins with the marker "\xFF" "ENT" is no document but a
// recipe for one (EntityDocument): the bytes behind the marker pick internal
// entities (long texts, references to other entities, elements, character
// references) and where the body references them (in content, in an
// attribute, in the ids of many divs, in xml:space, in a play area), so that
// a small input makes a document whose references stand for far more than
// the document. The document made goes through both steps below as any
// input does; what the expansion took must stay within the bound
// (EntityBudget in xmldom/OpenTree.h).
//
// 1. The bytes become the object's stored text; the object opens from it, the
//    tree is walked through the child lists, changed, and XML is read; a
//    listing made that way must open again.
// 2. The bytes become a template file that the render opens, expands and
//    writes as a page for the HTML view. An error of the layer (Exception and
//    its kin) is an answer, except when the template opened and its page then
//    could not be made for another reason than the page's own refusals (text
//    of a script that would not end at its end tag, entity references that
//    stand for too much). In the page of an XHTML document, an HTML parser
//    (gumbo) must read every character of the expanded tree's text, but
//    where the parser itself drops or changes text whatever the page (a
//    frameset, a plaintext, the raw text of xmp, iframe, noembed or
//    noframes, and SVG or MathML, out of which some HTML elements break).
//    The tree's listing must open again as a document and hold every
//    character of the tree's text.
// A parse error's details must agree with its message and with each other:
// the column within the line's text around it.
//
// Build and run (from the top folder):
//   san="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer"
//   san="$san -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION"  # the bounds scaled down
//   cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//     -DWORKBENCH_LOGIC_ONLY=ON -DWORKBENCH_BENCH=OFF -DWORKBENCH_FUZZ=ON \
//     -DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san"
//   cmake --build build-fuzz --target xmldom_fuzz -j2
//   mkdir -p fuzz-corpus
//   build-fuzz/fuzz/xmldom_fuzz -dict=fuzz/xml.dict -max_len=8192 -max_total_time=300 -timeout=30 \
//     fuzz-corpus tests/xmldom/fixtures tests/xmldom/fixtures/fuzz examples fuzz/entities
// What it found is kept as tests in tests/xmldom/, with the inputs in
// tests/xmldom/fixtures/fuzz/: the FuzzFindings cases of XMLParseTests.cpp,
// cases of the tests that read those inputs (Encodings in XMLNodeTests.cpp),
// and the parse error's details (ParseErrorDetailsTests.cpp); recipes it
// found are kept in fuzz/entities/.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gumbo.h>

#include "rtl/CodePage.h"
#include "template/RenderTemplate.h"
#include "xmldom/OpenTree.h"
#include "xmldom/TreeMemory.h"
#include "xmldom/XMLDoc.h"

namespace {

// The most nodes a check of a whole tree visits: every node of most inputs
// of up to 8 kB and the copies their entity references stand for; a check
// of a larger tree is left out.
constexpr int kWholeTree = 8000;

// Visits at most budget nodes below node by position, reading what the
// commands read.
void Walk(const IXMLNodePtr& node, int& budget) {
    const IXMLNodeListPtr list = node->ChildNodes();
    const int n = list->Count();
    (void)list->FindNode(u"div");  // a search of the whole list, once
    for (int i = 0; i < n && budget > 0; ++i, --budget) {
        const IXMLNodePtr child = list->Nodes(i);
        if (list->NodeTypeAt(i) != child->NodeType()) std::abort();  // told without a node object alike
        (void)child->NodeName();
        (void)child->LocalName();
        (void)child->NamespaceURI();
        (void)child->NodeValue();
        (void)child->Attributes(u"id");
        try {
            (void)child->Text();
        } catch (const EXMLDocError&) {
        }
        Walk(child, budget);
    }
}

// The details of a parse error of the document read from url (empty: the
// stored text).
void CheckDetails(const EDOMParseError& error, const WideString& url) {
    const AnsiString& message = error.Message();
    if (message.find("\r\nLine: ") == std::string::npos) std::abort();
    if (error.URL() != url) std::abort();
    if (WideToUtf8(error.Reason()) != message.substr(0, message.find_first_of("\r\n"))) std::abort();
    if (error.Line() < 0 || error.LinePos() < 0 || error.SrcTextLinePos() < 1) std::abort();
    int chars = 0;
    for (std::size_t i = 0; i < error.SrcText().size(); ++i, ++chars)
        if (IsSurrogatePairAt(error.SrcText(), i)) ++i;
    if (chars > 400) std::abort();
    if (error.LinePos() > 0 && error.Line() > 0 && !error.SrcText().empty() &&
        (error.LinePos() < error.SrcTextLinePos() || error.LinePos() > error.SrcTextLinePos() + chars))
        std::abort();
}

// An error of the bound on what entity references stand for: an answer.
bool IsEntityBound(const EXMLDocError& error) {
    return error.Message().find("is referenced too often") != std::string::npos ||
           error.Message().find("nests entities deeper") != std::string::npos;
}

// What the walks of a tree may add to its memory through entity references:
// the bound's bytes twice over, and the nodes the copies make.
bool WithinEntityBound(std::size_t opened, std::size_t now, std::size_t sourceBytes) {
    const std::size_t allowed = 2 * xmldom::EntityBudget::LimitFor(sourceBytes) + xmldom::EntityBudget::kMaxNodes * 512;
    return now <= opened + allowed;
}

bool DeclaresOtherEncoding(std::string_view input) {
    const std::size_t end = input.find("?>");
    std::string decl(input.substr(0, end == std::string_view::npos ? std::min<std::size_t>(input.size(), 512) : end));
    for (char& c : decl) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = decl.find("encoding");
    return at != std::string::npos && decl.find("utf-8", at) == std::string::npos;
}

void FuzzStoredText(const uint8_t* data, size_t size) {
    TXMLDocument doc;
    doc.XML().SetText(std::string(reinterpret_cast<const char*>(data), size));
    if (doc.XML().Count() == 0) return;
    try {
        doc.SetActive(true);
    } catch (const EDOMParseError& error) {
        CheckDetails(error, WideString());
        return;
    }
    const std::size_t opened = xmldom::TreeMemory::SizeOfLiveTrees();
    int budget = 1000;
    try {
        Walk(doc.DocumentNode(), budget);
    } catch (const EXMLDocError& error) {
        if (!IsEntityBound(error)) std::abort();
        if (!WithinEntityBound(opened, xmldom::TreeMemory::SizeOfLiveTrees(), size)) std::abort();
        return;
    }
    if (!WithinEntityBound(opened, xmldom::TreeMemory::SizeOfLiveTrees(), size)) std::abort();
    // A change makes XML serialise the tree anew.
    const IXMLNodePtr root = doc.DocumentElement();
    if (!root) std::abort();  // a parsed document has one
    const IXMLNodePtr frame = root->AddChild(u"div");
    frame->SetAttributes(u"align", u"center");
    frame->SetText(u"x");
    const std::vector<std::string> listing = doc.XML().ToVector();
    doc.SetActive(false);

    // The listing opens again, unless the input declared an encoding other
    // than UTF-8: the tree is then saved in that encoding, and its bytes are
    // taken as 8-bit text as they stand (UTF-7 or EBCDIC bytes do not read
    // back as the same characters).
    if (DeclaresOtherEncoding(std::string_view(reinterpret_cast<const char*>(data), size))) return;
    TXMLDocument again;
    for (const std::string& line : listing) again.XML().Add(line);
    try {
        again.SetActive(true);
    } catch (const EDOMParseError&) {
        std::abort();  // the tree's own listing must parse
    }
}

// The characters of the text, CDATA sections and comments below node, white
// space left out (blank text nodes are not kept), as long as the walk stays
// within budget nodes; false when it did not.
bool Characters(const IXMLNodePtr& node, int& budget, WideString& out) {
    const IXMLNodeListPtr list = node->ChildNodes();
    const int n = list->Count();
    for (int i = 0; i < n; ++i) {
        if (--budget < 0) return false;
        const IXMLNodePtr child = list->Nodes(i);
        switch (child->NodeType()) {
            case ntText:
            case ntCData:
            case ntComment: {
                const Variant value = child->NodeValue();
                for (char16_t c : value.AsWideString())
                    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') out += c;
                break;
            }
            default:
                break;
        }
        if (!Characters(child, budget, out)) return false;
    }
    return true;
}

// A file that the render can open by path, rewritten for each input.
const std::string& TemplatePath(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("template", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (put <= 0) std::abort();
        done += static_cast<size_t>(put);
    }
    return path;
}

// How often each character stands in text, white space left out. Control
// characters and non-characters count as U+FFFD, which gumbo reads them as.
using CharacterCounts = std::map<char32_t, int>;

void Count(const WideString& text, CharacterCounts& counts) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsSurrogatePairAt(text, i)) {
            c = CodePointOfPair(text[i], text[i + 1]);
            ++i;
        }
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f') continue;
        if ((c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) c = 0xFFFD;
        ++counts[c];
    }
}

// The characters of the text and CDATA sections below node, within budget
// nodes; false when the walk went beyond it.
bool TextCharacters(const IXMLNodePtr& node, int& budget, CharacterCounts& counts) {
    const IXMLNodeListPtr list = node->ChildNodes();
    for (int i = 0; i < list->Count(); ++i) {
        if (--budget < 0) return false;
        const IXMLNodePtr child = list->Nodes(i);
        if (child->NodeType() == ntText || child->NodeType() == ntCData) Count(child->NodeValue().AsWideString(), counts);
        if (!TextCharacters(child, budget, counts)) return false;
    }
    return true;
}

// What gumbo reads as text, and whether it met an element where HTML's own
// parsing drops or changes text.
void ParsedText(const GumboNode& node, CharacterCounts& counts, bool& lossy) {
    switch (node.type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = node.v.element;
            switch (element.tag) {
                case GUMBO_TAG_FRAMESET:
                case GUMBO_TAG_PLAINTEXT:
                case GUMBO_TAG_XMP:
                case GUMBO_TAG_IFRAME:
                case GUMBO_TAG_NOEMBED:
                case GUMBO_TAG_NOFRAMES:
                case GUMBO_TAG_SVG:
                case GUMBO_TAG_MATH:
                    lossy = true;
                    break;
                default:
                    break;
            }
            for (unsigned i = 0; i < element.children.length; ++i)
                ParsedText(*static_cast<const GumboNode*>(element.children.data[i]), counts, lossy);
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
            Count(Utf8ToWide(node.v.text.text), counts);
            break;
        default:
            break;
    }
}

// The refusals of the page for the HTML view itself.
bool PageRefused(const Exception& error) {
    if (const auto* bound = dynamic_cast<const EXMLDocError*>(&error); bound && IsEntityBound(*bound)) return true;
    return error.Message().rfind("The page cannot be written: ", 0) == 0;
}

// Whether the page is written for an HTML parser: the root element is html,
// in the XHTML namespace or in none. Any other document's page is its
// listing.
bool IsXhtmlPage(const IXMLNodePtr& document) {
    const IXMLNodeListPtr list = document->ChildNodes();
    for (int i = 0; i < list->Count(); ++i) {
        const IXMLNodePtr child = list->Nodes(i);
        if (child->NodeType() != ntElement) continue;
        const WideString uri = child->NamespaceURI();
        return child->NodeName() == u"html" && (uri.empty() || uri == u"http://www.w3.org/1999/xhtml");
    }
    return false;
}

void CheckHtmlPage(const AnsiString& page, const IXMLNodePtr& document) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    CharacterCounts read, tree;
    bool lossy = false;
    ParsedText(*output->root, read, lossy);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    int budget = kWholeTree;
    if (lossy || !TextCharacters(document, budget, tree)) return;
    for (const auto& [c, n] : tree) {
        const auto found = read.find(c);
        if (found == read.end() || found->second < n) std::abort();
    }
}

void FuzzRender(const uint8_t* data, size_t size) {
    TXMLDocument xml;
    xml.SetFileName(Utf8ToWide(TemplatePath(data, size)));
    try {
        xml.SetActive(true);
    } catch (const EDOMParseError& error) {
        CheckDetails(error, xml.FileName());
        return;
    } catch (const Exception&) {
        return;
    }
    const IXMLNodePtr document = xml.DocumentNode();  // keeps the tree once the render closed it
    const std::size_t opened = xmldom::TreeMemory::SizeOfLiveTrees();

    // The listing is the locale's UTF-8: it opens as a document again and
    // has lost no character of the tree's text.
    {
        TXMLDocument again;
        again.XML().SetText(xml.AnsiXML());
        try {
            again.SetActive(true);
        } catch (const EDOMParseError&) {
            std::abort();
        }
        int budget = kWholeTree, budgetAgain = kWholeTree;
        WideString before, after;
        try {
            const bool whole = Characters(document, budget, before);
            if (Characters(again.DocumentNode(), budgetAgain, after) && whole && before != after) std::abort();
        } catch (const EXMLDocError& error) {
            if (!IsEntityBound(error)) std::abort();
        }
    }

    TStringList log;
    AnsiString page;
    bool made = false;
    try {
        RenderTemplate(xml, log, [&](const AnsiString& markup) {
            page = markup;
            made = true;
        });
    } catch (const Exception& error) {
        // The walk may refuse (a div without an id, a play area inside an
        // entity's content, references beyond the bound), but a tree that
        // opened must give its page, also when the walk stopped half way,
        // unless the page refuses itself.
        if (!xml.Active()) std::abort();
        if (!made && !PageRefused(error)) {
            try {
                page = xml.AnsiXML(soHtmlPage);
                made = true;
            } catch (const Exception& refusal) {
                if (!PageRefused(refusal)) std::abort();
            }
        }
    }
    if (!WithinEntityBound(opened, xmldom::TreeMemory::SizeOfLiveTrees(), size)) std::abort();
    if (made && IsXhtmlPage(document)) {
        try {
            CheckHtmlPage(page, document);
        } catch (const EXMLDocError& error) {
            if (!IsEntityBound(error)) std::abort();
        }
    }
}

// Reads the recipe behind the marker, a byte at a time; 0 once it ends.
class Recipe {
public:
    Recipe(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
    unsigned Byte() { return at_ < end_ ? *at_++ : 0; }
    // A count from 1 up to about limit, spread over the orders of magnitude.
    std::size_t Count(std::size_t limit) {
        const unsigned low = Byte();
        const unsigned shift = Byte() % 20;
        return std::min<std::size_t>((std::size_t(low) + 1) << shift, limit);
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The document a recipe makes: up to four internal entities, each of up to
// four parts, then up to eight places in the body that reference them; at
// most a quarter of the bound's allowance (1 kB in the fuzz build), enough to
// pass the bound many times over and small enough to keep the runs quick.
std::string EntityDocument(Recipe recipe) {
    constexpr std::size_t kMost = xmldom::EntityBudget::kAllowance / 4;
    const int entities = 1 + static_cast<int>(recipe.Byte() % 4);
    auto name = [](unsigned k) { return "e" + std::to_string(k); };
    std::string subset;
    for (int k = 0; k < entities; ++k) {
        std::string value;
        for (int part = 1 + static_cast<int>(recipe.Byte() % 4); part > 0 && value.size() < kMost; --part) {
            const unsigned earlier = k > 0 ? recipe.Byte() % static_cast<unsigned>(k) : 0;
            switch (recipe.Byte() % 7) {
                case 0: {
                    const std::size_t length = recipe.Count(kMost / 2);
                    value += std::string(length, static_cast<char>('A' + recipe.Byte() % 26));
                    break;
                }
                case 1: value += k > 0 ? Repeated("&" + name(earlier) + ";", recipe.Count(64)) : "x"; break;
                case 2: value += k > 0 ? "<i t='&" + name(earlier) + ";'>&" + name(earlier) + ";</i>" : "<i/>"; break;
                case 3: value += "&#233;&amp;"; break;
                case 4: value += "<![CDATA[c]]><!--c--><?p x?>"; break;
                case 5: value += "&#38;#60;"; break;
                default: value += "<div id='TSPLAYAREAin'>y</div>"; break;
            }
        }
        subset += "<!ENTITY " + name(static_cast<unsigned>(k)) + " \"" + value + "\">";
    }
    std::string body;
    for (int place = 1 + static_cast<int>(recipe.Byte() % 8); place > 0 && subset.size() + body.size() < kMost; --place) {
        const std::string reference = "&" + name(recipe.Byte() % static_cast<unsigned>(entities)) + ";";
        const std::size_t count = recipe.Count(kMost / 16);
        switch (recipe.Byte() % 5) {
            case 0: body += "<p>" + Repeated(reference, count) + "</p>"; break;
            case 1: body += "<div id=\"TSPLAYAREA" + Repeated(reference, count) + "\"/>"; break;
            case 2: body += Repeated("<div id=\"" + reference + "\"/>", count); break;
            case 3: body += Repeated("<p xml:space=\"" + reference + "\"> </p>", count); break;
            default: body += "<div id=\"TSPLAYAREAx\">" + Repeated(reference, count) + "</div>"; break;
        }
    }
    return "<!DOCTYPE html [" + subset + "]><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body +
           "</body></html>";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string_view kMarker = "\xFF" "ENT";
    if (size >= kMarker.size() && std::string_view(reinterpret_cast<const char*>(data), kMarker.size()) == kMarker) {
        const std::string made = EntityDocument(Recipe(data + kMarker.size(), size - kMarker.size()));
        data = reinterpret_cast<const uint8_t*>(made.data());
        size = made.size();
        FuzzStoredText(data, size);
        FuzzRender(data, size);
        return 0;
    }
    FuzzStoredText(data, size);
    FuzzRender(data, size);
    return 0;
}
