// Where a parse reads its bytes from: the stored text, or a file or a
// stream (xmldom/InputFile.h), each passed by the bound on attributes on its
// way to the parser; and how each quotes the line of an error. Only xmldom/
// includes this header.
#pragma once

#include <string>

#include <libxml/parser.h>

#include "rtl/System.h"
#include "xmldom/AttributeBound.h"
#include "xmldom/InputFile.h"
#include "xmldom/ParseError.h"

namespace xmldom {

// Where a parse reads its bytes from, and how it quotes a line of them.
class ParseInput {
public:
    virtual ~ParseInput() = default;
    virtual xmlDocPtr Read(xmlParserCtxtPtr ctxt, int options) const = 0;
    // The error's line as decoded with encoding (empty: UTF-8).
    virtual ErrorLine Quote(const std::string& encoding, const ErrorPosition& position) const = 0;
    // The file's name for the error, empty for the stored text.
    virtual WideString URL() const = 0;
    // Why the bytes could not all be read, when they could not, in the
    // locale's code page; empty otherwise.
    virtual AnsiString ReadFailure() const { return AnsiString(); }
    // The bound on attributes that the bytes passed on their way.
    virtual const AttributeBound& Bound() const = 0;
};

class TextInput : public ParseInput {
public:
    explicit TextInput(const std::string& utf8) : utf8_(utf8) {}
    xmlDocPtr Read(xmlParserCtxtPtr ctxt, int options) const override;
    ErrorLine Quote(const std::string&, const ErrorPosition& position) const override {
        return SourceLineOf(utf8_, position);
    }
    WideString URL() const override { return WideString(); }
    const AttributeBound& Bound() const override { return bound_; }

private:
    const std::string& utf8_;
    mutable AttributeBound bound_;
};

class FileInput : public ParseInput {
public:
    explicit FileInput(InputFile& file) : file_(file) {}
    // The bytes go to the parser as they are read, each piece past the
    // bound on attributes first; a stream, once the parse has failed, is
    // read no further (libxml2 would read on to its end). UTF-32 comes
    // decoded into UTF-8, which the parser is told it is.
    xmlDocPtr Read(xmlParserCtxtPtr ctxt, int options) const override;
    AnsiString ReadFailure() const override { return file_.ReadFailure(); }
    ErrorLine Quote(const std::string& encoding, const ErrorPosition& position) const override {
        return file_.SourceLineOf(encoding.empty() ? nullptr : encoding.c_str(), position);
    }
    WideString URL() const override { return file_.FileName(); }
    const AttributeBound& Bound() const override { return bound_; }

private:
    InputFile& file_;
    mutable AttributeBound bound_;
};

// The error's line from the input: where the parser's offset misses the
// line, by libxml2's own column instead.
ErrorLine LineOf(const ParseInput& from, const std::string& encoding, ErrorPosition position);

}  // namespace xmldom
