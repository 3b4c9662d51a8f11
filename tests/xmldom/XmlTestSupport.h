// Helpers of the document component's tests: a scratch folder, files in it,
// and short ways to look at a document object.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rtl/CodePage.h"
#include "tests/support/ScratchFolder.h"
#include "xmldom/XMLDoc.h"

namespace xmltest {

// A scratch folder that files are written into.
class TempDir {
public:
    const std::filesystem::path& Path() const { return scratch_.path; }
    // Writes bytes to name inside the folder and returns the full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const auto file = scratch_.path / std::filesystem::u8path(name);
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

private:
    ScratchFolder scratch_;
};

inline WideString W(const std::string& utf8) { return Utf8ToWide(utf8); }
inline std::string U(const WideString& wide) { return WideToUtf8(wide); }

inline std::vector<std::string> Lines(TXMLDocument& doc) { return doc.XML().ToVector(); }

inline std::string Joined(TXMLDocument& doc) {
    std::string all;
    for (const auto& line : Lines(doc)) all += line;
    return all;
}

// The DOM names of a list's nodes, in order.
inline std::vector<std::string> Names(const IXMLNodeListPtr& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) names.push_back(U(list->Nodes(i)->NodeName()));
    return names;
}

// Expects body to throw E and returns its message.
template <class E, class F>
std::string MessageOf(F&& body) {
    try {
        body();
    } catch (const E& error) {
        return error.Message();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "a different error: " << other.what();
        return std::string();
    }
    ADD_FAILURE() << "no error raised";
    return std::string();
}

}  // namespace xmltest
