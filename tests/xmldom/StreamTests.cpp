// A document read from a stream: parsed as the bytes arrive, so that an
// error ends the read where it stands; at most its limit read; its error's
// line quoted from what was read; and the document object's state after it.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/xmldom/XmlTestSupport.h"
#include "xmldom/InputFile.h"
#include "xmldom/Parse.h"
#include "xmldom/TreeMemory.h"

namespace {

using namespace xmltest;

// A stream whose writer sends text, then keeps going with more until the
// reader goes or `more` bytes have been sent; its read end. A socket, so
// that the writer learns of the reader's going without a signal.
class Pipe {
public:
    Pipe(const std::string& text, std::size_t more = 0, char filler = ' ') {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        read_ = ends[0];
        writer_ = std::thread([fd = ends[1], text, more, filler, this] {
            bool open = Send(fd, text);
            const std::string chunk(4096, filler);
            for (std::size_t sent = 0; open && sent < more; sent += chunk.size()) open = Send(fd, chunk);
            close(fd);
        });
    }
    ~Pipe() {
        close(read_);
        writer_.join();
    }
    int Fd() const { return read_; }
    std::size_t Sent() const { return sent_; }

private:
    bool Send(int fd, const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (put <= 0) return false;
            at += static_cast<std::size_t>(put);
            sent_ += static_cast<std::size_t>(put);
        }
        return true;
    }

    int read_ = -1;
    std::atomic<std::size_t> sent_{0};
    std::thread writer_;
};

std::string ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(Stream, OpensAsAFileDoesAndLeavesTheStoredTextAndFileNameAsTheyAre) {
    TXMLDocument doc;
    doc.SetFileName(u"/no/such/file.htm");
    Pipe piped("<!--c-->\n<html><body><p>x</p></body></html>\n");
    doc.LoadFromStream(piped.Fd(), u"stdin");
    ASSERT_TRUE(doc.Active());
    EXPECT_EQ(doc.FileName(), u"/no/such/file.htm");
    EXPECT_EQ(U(doc.DocumentElement()->NodeName()), "html");
    EXPECT_EQ(Lines(doc), (std::vector<std::string>{"<!--c-->", "<html><body><p>x</p></body></html>"}));
    // Closed, the lines go, as those of a file do.
    doc.SetActive(false);
    EXPECT_EQ(doc.XML().Count(), 0);
}

TEST(Stream, AParseErrorEndsTheReadWhereItStandsWithItsLineQuoted) {
    // The writer would send 64 MB more after the error; the parse stops at
    // the error, long before.
    Pipe piped("<a>\n<b></c>\n", std::size_t(64) << 20);
    TXMLDocument doc;
    const std::string message = ErrorOf([&] { doc.LoadFromStream(piped.Fd(), u"stdin"); });
    EXPECT_EQ(message, "Opening and ending tag mismatch: b line 2 and c\r\nLine: 2\r\n<b></c>") << message;
    EXPECT_FALSE(doc.Active());
    EXPECT_LT(piped.Sent(), std::size_t(4) << 20);

    // A NUL byte, as /dev/zero gives them, the same.
    Pipe zeros(std::string(1, '\0'), std::size_t(64) << 20, '\0');
    EXPECT_NE(ErrorOf([&] { doc.LoadFromStream(zeros.Fd(), u"stdin"); }), "(no error)");
    EXPECT_LT(zeros.Sent(), std::size_t(4) << 20);
}

TEST(Stream, AtMostItsLimitIsRead) {
    struct Case {
        const char* name;
        std::size_t limit;
        const char* message;
    };
    const std::string text = "<r>" + std::string(300, ' ') + "</r>";
    const Case cases[] = {
        {"beyond the limit", 100, "The template from stdin is larger than 100 bytes, the most that is read of it"},
        {"within it", text.size(), "(no error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe piped(text);
        xmldom::TreeMemory memory;
        xmldom::InputFile file(u"stdin", piped.Fd(), c.limit);
        std::string message = "(no error)";
        try {
            const xmldom::ParsedDocument parsed = xmldom::ParseFile(file, false, memory);
            memory.FreeDocument(parsed.doc);
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_LE(file.Size(), c.limit);
    }
}

}  // namespace
