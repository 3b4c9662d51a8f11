// libxml2 set up for the layer: initialised once, and quiet while the layer
// calls it. Only xmldom/ includes this header.
#pragma once

#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace xmldom {

inline void EnsureParserReady() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 prints what it reports without a parser context (I/O, encoding,
// output) through its generic error function. While an object of this class
// lives that printing is off; the function in place before is put back
// afterwards.
class QuietLibxml {
public:
    QuietLibxml() : function_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &Ignore);
    }
    ~QuietLibxml() { xmlSetGenericErrorFunc(context_, function_); }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    static void Ignore(void*, const char*, ...) {}

    xmlGenericErrorFunc function_;
    void* context_;
};

}  // namespace xmldom
