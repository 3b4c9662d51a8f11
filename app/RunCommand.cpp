#include "app/RunCommand.h"

#include "app/FileNameDemo.h"
#include "app/StoredDescription.h"
#include "app/XMLDocumentClass.h"
#include "hex/HexFloat.h"
#include "hex/HexTiming.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "template/RenderTemplate.h"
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

// The output log as printed lines: each text added is printed at once, as
// the log would show it.
class TPrintedLog : public TStringList {
public:
    explicit TPrintedLog(std::ostream& out) : out_(out) {}

    int Add(const AnsiString& line) override {
        const int index = TStringList::Add(line);
        out_ << WithLineFeeds(line) << '\n' << std::flush;
        return index;
    }

private:
    std::ostream& out_;
};

void Run(TRunCommand command, TXMLDocument& xml, std::ostream& out) {
    TPrintedLog log(out);
    switch (command) {
        case TRunCommand::Render:
            RenderTemplate(xml, log, [&out](const AnsiString& markup) { out << markup << std::flush; });
            return;
        case TRunCommand::FileName: out << FileNameDemoCaption() << '\n'; return;
        case TRunCommand::Xml: RunXmlDemo(xml, log); return;
        case TRunCommand::Float: out << HexFloatCaption() << '\n'; return;
        case TRunCommand::Timings: RunHexTimings(log); return;
    }
}

}  // namespace

int RunCommand(TRunCommand command, const std::optional<WideString>& templateFileName, std::ostream& out,
               std::ostream& err) {
    try {
        RegisterXMLDocumentClass();
        TStoredDocument stored;
        ReadPublishedComponents(stored, PublishedOfTStoredDocument(), StoredDescriptionOfTForm2(),
                                StoredDescriptionName);
        if (templateFileName) stored.XML->SetFileName(*templateFileName);
        Run(command, *stored.XML, out);
        return 0;
    } catch (...) {
        out.flush();
        err << ErrorBoxMessage(ExceptionMessage(std::current_exception())) << '\n' << std::flush;
        return 1;
    }
}
