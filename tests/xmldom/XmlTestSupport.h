// Helpers of the document component's tests: a scratch folder, files in it,
// and short ways to look at a document object.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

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

// UTF-8 text in encoding (an iconv name: "UTF-32BE", "UTF-16LE", ...).
inline std::string Converted(const std::string& utf8, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* at = out.data();
    iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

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
