// A parse and the writing of the page end once the flag the thread watches is
// raised, with the stop's own error; with it lowered, or watched on another
// thread only, they make what they make without a watch.
#include "xmldom/StopSignal.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/xmldom/XmlTestSupport.h"
#include "xmldom/XMLDoc.h"

namespace {

const char* const kPage = "<html><body><p>one</p><div id=\"a\"><p>two</p></div></body></html>";

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EXMLDocError& error) {
        return error.Message();
    }
    return "(none)";
}

TEST(StopSignal, EndsAParseAndThePageOnlyOnTheThreadThatWatchesARaisedFlag) {
    xmltest::TempDir dir;
    const std::string path = dir.Write("t.htm", kPage);
    AnsiString unwatched;
    {
        TXMLDocument xml;
        xml.SetFileName(Utf8ToWide(path));
        xml.SetActive(true);
        unwatched = xml.AnsiXML(soHtmlPage);
    }
    std::atomic<bool> raised{true};
    std::atomic<bool> lowered{false};

    TXMLDocument xml;
    xml.SetFileName(Utf8ToWide(path));
    {
        const TStopSignalWatch watch(raised);
        EXPECT_TRUE(TStopSignalWatch::Raised());
        EXPECT_EQ(ErrorOf([&] { xml.SetActive(true); }), StopSignalMessage);
        EXPECT_FALSE(xml.Active());
        {
            // The innermost watch counts.
            const TStopSignalWatch inner(lowered);
            EXPECT_FALSE(TStopSignalWatch::Raised());
            xml.SetActive(true);
        }
        ASSERT_TRUE(xml.Active());
        EXPECT_EQ(ErrorOf([&] { xml.AnsiXML(soHtmlPage); }), StopSignalMessage);
        // Another thread watches nothing.
        AnsiString there;
        std::thread([&] {
            EXPECT_FALSE(TStopSignalWatch::Raised());
            TXMLDocument other;
            other.SetFileName(Utf8ToWide(path));
            other.SetActive(true);
            there = other.AnsiXML(soHtmlPage);
        }).join();
        EXPECT_EQ(there, unwatched);
        raised = false;
        EXPECT_EQ(xml.AnsiXML(soHtmlPage), unwatched);
    }
    EXPECT_FALSE(TStopSignalWatch::Raised());
}

}  // namespace
