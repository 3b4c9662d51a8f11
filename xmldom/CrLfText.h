// Text with CR LF line breaks, made from pieces. Only xmldom/ includes this
// header.
#pragma once

#include <string>
#include <string_view>

namespace xmldom {

// Text made with CR LF behind every line (CR, LF and CR LF alike), from
// pieces in which a line break may fall anywhere: what SaveFormat::crLf and
// the page for the HTML view do, and what text that comes from elsewhere
// needs.
class CrLfText {
public:
    explicit CrLfText(std::string& out) : out_(out) {}
    void Append(std::string_view piece);
    // Ends the last line.
    void Finish();

private:
    std::string& out_;
    bool afterCr_ = false;  // the last piece ended in CR: an LF may follow
    bool wrote_ = false;
    bool ended_ = false;  // the last character written ended a line
};

}  // namespace xmldom
