// The errors of the component's interfaces.
#include "xmldom/XMLIntf.h"

#include "rtl/CodePage.h"

// "Bad tag\r\nLine: 3" gives Reason "Bad tag"; without a line break, npos makes substr take the
// whole message.
EDOMParseError::EDOMParseError(const AnsiString& message) : Exception(message) {
    details_.Reason = AnsiToWide(message.substr(0, message.find_first_of("\r\n")));
}

// Nothing here derives Reason from message, so the caller keeps the two in step.
EDOMParseError::EDOMParseError(const AnsiString& message, TDetails details)
    : Exception(message), details_(std::move(details)) {}
