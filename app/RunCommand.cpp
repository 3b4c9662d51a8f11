#include "app/RunCommand.h"

#include <locale.h>

#include "app/FileNameDemo.h"
#include "app/ScriptFiles.h"
#include "app/StoredDescription.h"
#include "app/XMLDocumentClass.h"
#include "hex/HexFloat.h"
#include "hex/HexTiming.h"
#include "rtl/Classes.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "template/TemplateRender.h"
#include "vcl/core/FormBinder.h"
#include "xmldemo/XmlDemo.h"

namespace {

// What the commands need of the main window: its document object, read from
// the stored description with its settings and its hook.
struct TStoredDocument : TComponent {
    TXMLDocument* XML = nullptr;
    void XMLBeforeNodeChange(const IXMLNodePtr&, TNodeChange) {}
};

const TPublishedTable& PublishedOfTStoredDocument() {
    static const TPublishedTable table = PublishedDocumentOfTForm2<TStoredDocument>();
    return table;
}

// The thread's texts in UTF-8 for as long as the object lives, whatever the
// user's locale: its character type switched to C.UTF-8 when the user's
// code page is another one, everything else left as it is.
class TUtf8Texts {
public:
    TUtf8Texts() {
        if (CodeSetIsUtf8()) return;
        const locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
        utf8_ = base ? newlocale(LC_CTYPE_MASK, "C.UTF-8", base) : static_cast<locale_t>(0);
        if (!utf8_) {
            if (base) freelocale(base);
            throw Exception("The page cannot be made in UTF-8: the system has no C.UTF-8 locale");
        }
        user_ = uselocale(utf8_);
    }
    ~TUtf8Texts() {
        if (!utf8_) return;
        uselocale(user_);
        freelocale(utf8_);
    }
    TUtf8Texts(const TUtf8Texts&) = delete;
    TUtf8Texts& operator=(const TUtf8Texts&) = delete;

    // A text of this scope in the user's code page.
    AnsiString ForUser(const AnsiString& text) const {
        if (!utf8_) return text;
        const WideString wide = Utf8ToWide(text);
        uselocale(user_);
        AnsiString shown;
        try {
            shown = WideToAnsi(wide);
        } catch (...) {
            uselocale(utf8_);
            throw;
        }
        uselocale(utf8_);
        return shown;
    }

private:
    locale_t user_ = LC_GLOBAL_LOCALE;
    locale_t utf8_ = static_cast<locale_t>(0);
};

// The output log as printed lines: each text added is printed at once, as
// the log would show it, in the user's code page.
class TPrintedLog : public TStringList {
public:
    explicit TPrintedLog(std::ostream& out, const TUtf8Texts* texts = nullptr) : out_(out), texts_(texts) {}

    int Add(const AnsiString& text) override {
        const int index = TStringList::Add(text);
        out_ << WithLineFeeds(texts_ ? texts_->ForUser(text) : text) << '\n' << std::flush;
        return index;
    }

private:
    std::ostream& out_;
    const TUtf8Texts* texts_;
};

// --run render: the page on out or into the output file, the log lines and
// the errors on err.
int Render(const RunRequest& request, TXMLDocument& xml, std::ostream& out, std::ostream& err) {
    AnsiString page;
    std::optional<TRenderErrorReport> failed;
    AnsiString boxText;
    {
        const TUtf8Texts utf8;
        const TTemplateFile file(xml.FileName());
        // A diagnostic names the template as the command line gave it, or
        // else by the path of the file the document object reads.
        const std::string shownAs = request.templateShownAs.empty() ? file.Path() : request.templateShownAs;
        try {
            const bool overTemplate = request.outputFile && (request.templateFd >= 0
                                                                 ? SameFile(*request.outputFile, request.templateFd)
                                                                 : SameFile(*request.outputFile, file.Path()));
            if (overTemplate) {
                err << ProgramMessage("The output file \"" + *request.outputFile +
                                      "\" is the template itself: the page would take its place; give another file")
                    << '\n';
                return 1;
            }
            // Read as it arrives: what does not parse ends the read.
            if (request.templateFd >= 0) xml.LoadFromStream(request.templateFd, u"stdin");
        } catch (...) {
            failed = DescribeRenderError(std::current_exception(), file, shownAs);
        }
        if (!failed) {
            TPrintedLog log(err, &utf8);
            failed = RenderTemplateFile(xml, log, [&](const AnsiString& markup, const std::string&) {
                if (request.outputFile) page = markup;
                else out << markup << std::flush;
            }, TStaleTree::Keep, shownAs);
        }
        if (failed) boxText = utf8.ForUser(ErrorBoxMessage(ExceptionMessage(failed->error)));
    }
    if (failed) {
        out.flush();
        for (const std::string& line : failed->diagnostics) err << line << '\n';
        err << boxText << '\n' << std::flush;
        return 1;
    }
    if (request.outputFile) {
        try {
            WriteFileWhole(*request.outputFile, page);
        } catch (const Exception& e) {
            err << ProgramMessage(e.Message()) << '\n' << std::flush;
            return 1;
        }
    }
    return 0;
}

void Run(TRunCommand command, TXMLDocument& xml, std::ostream& out) {
    TPrintedLog log(out);
    switch (command) {
        case TRunCommand::Render: return;  // Render() runs it
        // The window's module lays the page out for these (app/ScreenCommands.h).
        case TRunCommand::Areas:
        case TRunCommand::Screenshot: return;
        case TRunCommand::FileName: out << FileNameDemoCaption() << '\n'; return;
        case TRunCommand::Xml: RunXmlDemo(xml, log); return;
        case TRunCommand::Float: out << HexFloatCaption() << '\n'; return;
        case TRunCommand::Timings: RunHexTimings(log); return;
    }
}

}  // namespace

int RunCommand(const RunRequest& request, std::ostream& out, std::ostream& err) {
    try {
        RegisterXMLDocumentClass();
        TStoredDocument stored;
        ReadPublishedComponents(stored, PublishedOfTStoredDocument(), StoredDescriptionOfTForm2(),
                                StoredDescriptionName);
        if (request.templateFileName) stored.XML->SetFileName(*request.templateFileName);
        if (request.command == TRunCommand::Render) return Render(request, *stored.XML, out, err);
        Run(request.command, *stored.XML, out);
        return 0;
    } catch (...) {
        out.flush();
        err << ProgramMessage(ExceptionMessage(std::current_exception())) << '\n' << std::flush;
        return 1;
    }
}
