// Fuzzes the document object: the input bytes become its stored text, the
// object opens from it, the tree is walked through the child lists, changed,
// and XML is read; a listing made that way must open again.
//
// Build and run (from the top folder):
//   san="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer"
//   cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
//     -DWORKBENCH_LOGIC_ONLY=ON -DWORKBENCH_BENCH=OFF -DWORKBENCH_FUZZ=ON \
//     -DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san"
//   cmake --build build-fuzz --target xmldom_fuzz -j2
//   build-fuzz/fuzz/xmldom_fuzz -dict=fuzz/xml.dict -max_len=8192 -max_total_time=300 \
//     fuzz-corpus tests/xmldom/fixtures
// What it found is kept as tests (FuzzFindings in tests/xmldom/XMLParseTests.cpp)
// with the inputs in tests/xmldom/fixtures/fuzz/.
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xmldom/XMLDoc.h"

namespace {

// Visits at most budget nodes below node by position, reading what the
// commands read.
void Walk(const IXMLNodePtr& node, int& budget) {
    const IXMLNodeListPtr list = node->ChildNodes();
    const int n = list->Count();
    for (int i = 0; i < n && budget > 0; ++i, --budget) {
        const IXMLNodePtr child = list->Nodes(i);
        (void)child->NodeType();
        (void)child->NodeName();
        (void)child->LocalName();
        (void)child->NamespaceURI();
        (void)child->NodeValue();
        (void)child->Attributes(u"id");
        try {
            (void)child->Text();
        } catch (const EXMLDocError&) {
        }
        (void)list->FindNode(u"div");
        Walk(child, budget);
    }
}

bool DeclaresOtherEncoding(std::string_view input) {
    const std::size_t end = input.find("?>");
    std::string decl(input.substr(0, end == std::string_view::npos ? std::min<std::size_t>(input.size(), 512) : end));
    for (char& c : decl) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = decl.find("encoding");
    return at != std::string::npos && decl.find("utf-8", at) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TXMLDocument doc;
    doc.XML().SetText(std::string(reinterpret_cast<const char*>(data), size));
    if (doc.XML().Count() == 0) return 0;
    try {
        doc.SetActive(true);
    } catch (const EDOMParseError& error) {
        if (error.Message().find("\r\nLine: ") == std::string::npos) std::abort();
        return 0;
    }
    int budget = 2000;
    Walk(doc.DocumentNode(), budget);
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
    if (DeclaresOtherEncoding(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    TXMLDocument again;
    for (const std::string& line : listing) again.XML().Add(line);
    try {
        again.SetActive(true);
    } catch (const EDOMParseError&) {
        std::abort();  // the tree's own listing must parse
    }
    return 0;
}
