// Small helpers for tests that load a text into a document object.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "rtl/CodePage.h"
#include "tests/support/ScratchFolder.h"
#include "xmldom/XMLDoc.h"

// A document object opened on text (from its stored text, as after the demo).
inline std::unique_ptr<TXMLDocument> OpenText(const std::string& text) {
    auto xml = std::make_unique<TXMLDocument>();
    xml->SetDOMVendorDesc(u"MSXML");
    xml->XML().SetText(text);
    xml->SetActive(true);
    return xml;
}

// The document's serialisation, lines joined with LF.
inline std::string Serialised(TXMLDocument& xml) {
    std::string text;
    TStrings& lines = xml.XML();
    for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\n";
    return text;
}

// A document object opened on a file holding text; a tree from a file is
// always serialised anew when its lines are read.
inline std::unique_ptr<TXMLDocument> OpenFile(const std::string& path) {
    auto xml = std::make_unique<TXMLDocument>();
    xml->SetDOMVendorDesc(u"MSXML");
    xml->SetFileName(Utf8ToWide(path));
    xml->SetActive(true);
    return xml;
}

// A file in a scratch folder of its own, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& content, const char* name = "template.htm")
        : path_((scratch_.path / name).string()) {
        Write(content);
    }
    void Write(const std::string& content) const { std::ofstream(path_, std::ios::binary) << content; }
    void Remove() const { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }
    WideString WidePath() const { return Utf8ToWide(path_); }

private:
    ScratchFolder scratch_;
    std::string path_;
};

// text as the document object writes it back, for comparing trees without
// depending on how the serialiser formats them.
inline std::string Canonical(const std::string& text) {
    const TempFile file(text);
    return Serialised(*OpenFile(file.Path()));
}
