/*
 * Renders a template into an HTML view drawn offscreen, waits until the page settles, then prints
 * the play areas or a PNG of the view. RunScreenCommand starts and shuts down the toolkit and
 * turns an exception into status 1; Run does the work between. The play areas are collected from
 * the document tree during the render and joined with the boxes that the laid-out page reports
 * later.
 */
#include "app/ScreenCommands.h"

#include <fstream>
#include <memory>

#include "app/HtmlView.h"
#include "app/PlayAreaBoxes.h"
#include "app/ScriptFiles.h"
#include "app/StoredDescription.h"
#include "app/TemplateArgument.h"
#include "app/XMLDocumentClass.h"
#include "rtl/SysUtils.h"
#include "template/TemplateRender.h"
#include "vcl/Application.h"
#include "template/RenderReport.h"
#include "vcl/PageShot.h"
#include "vcl/Registration.h"
#include "vcl/WebBrowser.h"

namespace {

// The document object with the main window's settings, as --run reads it.
struct TScreenDocument : TComponent {
    // Null until ReadPublishedComponents has filled it; Run dereferences it right after that call.
    TXMLDocument* XML = nullptr;
    void XMLBeforeNodeChange(const IXMLNodePtr&, TNodeChange) {}
};

const TPublishedTable& PublishedOfTScreenDocument() {
    static const TPublishedTable table = PublishedDocumentOfTForm2<TScreenDocument>();
    return table;
}

// The lines of a file, without their line breaks.
std::vector<std::string> LinesOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return TextLines(in);
}

int Run(const StartOptions& options, const WideString& templateFileName, std::ostream& out, std::ostream& err) {
    RegisterXMLDocumentClass();
    TScreenDocument stored;
    ReadPublishedComponents(stored, PublishedOfTScreenDocument(), StoredDescriptionOfTForm2(), StoredDescriptionName);
    TXMLDocument& xml = *stored.XML;
    xml.SetFileName(templateFileName);
    const TTemplateFile file(xml.FileName());
    const std::string shownAs = options.templateArgument ? TemplateShownAs(*options.templateArgument) : file.Path();
    // SameFile compares device and inode, so a link or another spelling of the template's path is
    // caught too. The check comes before the render because WriteFileWhole would replace the
    // template.
    if (options.outputFile && SameFile(*options.outputFile, file.Path())) {
        err << ProgramMessage("The output file \"" + *options.outputFile +
                              "\" is the template itself: the picture would take its place; give another file")
            << '\n';
        return 1;
    }
    const TScreenSize screen = options.screen.value_or(DefaultScreen);

    auto browser = std::make_unique<TWebBrowser>(nullptr);
    OleCheck(browser->ControlInterface()->Navigate(u"about:blank", OleVariant::NotSupplied(), OleVariant::NotSupplied(),
                                                   OleVariant::NotSupplied(), OleVariant::NotSupplied()));
    ShowAlone(*browser, screen.width, screen.height);

    std::vector<TPlayAreaPlace> places;
    TStringList comment;
    auto writeHtml = HtmlViewWriter(browser->DefaultDispatch());
    const auto failed = RenderTemplateFile(
        xml, comment,
        [&](const AnsiString& markup, const std::string& page) {
            // Taken as the markup is handed over, from the tree it was rendered from; without an
            // active document places stays empty.
            if (xml.Active() && xml.DocumentElement()) places = PlayAreasOf(xml.DocumentElement());
            writeHtml(markup, page);
        },
        TStaleTree::Keep, shownAs);
    if (failed) {
        for (const std::string& line : failed->diagnostics) err << line << '\n';
        err << ErrorBoxMessage(ExceptionMessage(failed->error)) << '\n' << std::flush;
        return 1;
    }
    // A page that never settles ends the command after 60000 / 1000 = 60 seconds instead of
    // hanging it.
    if (!WaitForSettledPage(*browser, SettleMs, SettleTimeoutMs)) {
        err << ProgramMessage("The page of \"" + shownAs + "\" did not settle within " +
                              std::to_string(SettleTimeoutMs / 1000) + " seconds")
            << '\n';
        return 1;
    }
    if (options.command == TRunCommand::Areas) {
        const std::optional<std::string> boxes = RunPageScriptAndWait(*browser, AreaBoxesScript(), SettleTimeoutMs);
        if (!boxes) {
            err << ProgramMessage("The page of \"" + shownAs + "\" did not answer") << '\n';
            return 1;
        }
        out << AreaLines(places, LinesOfFile(file.Path()), ReadAreaBoxes(*boxes)) << std::flush;
        return 0;
    }
    // The picture is complete in memory before a byte goes out, so an exception here leaves the
    // output file as it was.
    const std::string png = ViewPng(*browser);
    if (options.outputFile) {
        // A failed write throws; RunScreenCommand prints the message and returns 1.
        WriteFileWhole(*options.outputFile, png);
    } else {
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        out.flush();
    }
    return 0;
}

}  // namespace

int RunScreenCommand(char* programName, const StartOptions& options, const WideString& templateFileName,
                     std::ostream& out, std::ostream& err) {
    // Static, so that both outlive this call if the toolkit keeps pointers to them. The count of 1
    // leaves out the closing null.
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {programName, nullptr};
    int status = 1;
    try {
        // Offscreen drawing and the network options are set before Initialize starts the toolkit.
        DrawWithoutDisplay();
        PrepareHtmlEngine(options.network);
        RegisterStandardClasses();
        Application->Initialize(toolkitArgc, toolkitArgv, options.verbose ? TDiagnostics::All : TDiagnostics::Errors);
        status = Run(options, templateFileName, out, err);
    } catch (...) {
        err << ProgramMessage(ExceptionMessage(std::current_exception())) << '\n' << std::flush;
        status = 1;
    }
    // Reached after success and after a caught exception alike; Run's view and document object are
    // already destroyed by then.
    Application->Shutdown();
    return status;
}
