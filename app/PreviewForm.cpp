/*
 * Runs the preview window: it renders a template on a worker, shows the page in the HTML view and
 * reports what goes wrong in a bar and on stderr. Opening, dropping, following a link and moving
 * through the history end in Preview, whose watcher starts a render; F5, reload and changed files
 * call Render themselves. The worker's result comes back later in Rendered, which writes the page
 * or shows the error. While the page loads, the view reports files, messages and links through
 * handlers set in the constructor, and these fill problems_ and usedFiles_ for the current page.
 * The counter renders_ lets late answers see that a newer render has begun.
 */
#include "app/PreviewForm.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/DroppedTemplate.h"
#include "app/HtmlView.h"
#include "app/PlayAreaBoxes.h"
#include "app/ProgramIcon.h"
#include "app/StoredDescription.h"
#include "app/XMLDocumentClass.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "template/TemplateRender.h"
#include "vcl/DesktopOpen.h"
#include "vcl/Handlers.h"

TPreviewForm* PreviewForm = nullptr;

namespace {

inline constexpr char PreviewDescriptionName[] = "PreviewForm.dfm";

// Ties the names used in the window's description to the members they stand for. A component or
// handler renamed on one side has to be renamed on the other.
const TPublishedTable& PublishedOfTPreviewForm() {
    static const TPublishedTable table = TPublishedTable("TPreviewForm")
                                             .Field("ErrorBar1", &TPreviewForm::ErrorBar1)
                                             .Field("WebBrowser1", &TPreviewForm::WebBrowser1)
                                             .Handler("FormCreate", &TPreviewForm::FormCreate)
                                             .Handler("FormKeyDown", &TPreviewForm::FormKeyDown);
    return table;
}

// The document object as the main window's description gives it.
const TPublishedTable& PublishedDocumentOfTPreviewForm() {
    static const TPublishedTable table = PublishedDocumentOfTForm2<TPreviewForm>();
    return table;
}

}  // namespace

// The descriptions are read first because they fill in XML, ErrorBar1 and WebBrowser1, which are
// null until then and are used further down. The handlers capture this, so the destructor has to
// take back those given to the view.
TPreviewForm::TPreviewForm(TComponent* Owner) : TForm(Owner) {
    RegisterXMLDocumentClass();
    ReadPublishedComponents(*this, PublishedDocumentOfTPreviewForm(), StoredDescriptionOfTForm2(),
                            StoredDescriptionName);
    ReadDescription(StoredDescriptionOfTPreviewForm(), PreviewDescriptionName, PublishedOfTPreviewForm());
    SetIcon(ProgramIconSvg());
    renderer_ = std::make_unique<TRenderWorker>([](std::function<void()> action) { PostHandler(std::move(action)); },
                                                [this](TRenderedPage& page) { Rendered(page); });
    // A save renders at once; one while a render is under way supersedes it.
    TemplateWatch = new TFileWatcher(this);
    TemplateWatch->SetAtFirstChange(true);
    TemplateWatch->SetOnChange([this](TObject* sender) { TemplateWatchChange(sender); });
    PageFilesWatch = new TFileSetWatcher(this);
    PageFilesWatch->SetAtFirstChange(true);
    PageFilesWatch->SetOnChange([this](const std::vector<std::string>& changed) { PageFilesChanged(changed); });
    SetOnDropFiles([this](TObject* sender, const TDroppedItems& items) { FormDropFiles(sender, items); });
    WebBrowser1->SetOnFileUsed([this](const TPageFileUse& use) { FileUsed(use); });
    WebBrowser1->SetOnScriptMessage([this](const TPageScriptMessage& message) { Tell(problems_.ScriptMessage(message)); });
    WebBrowser1->SetOnNetworkRefused([this](const std::string& url) { Tell(problems_.NetworkRefused(url)); });
    WebBrowser1->SetOnLinkFollowed([this](const TPageLink& link) { return LinkFollowed(link); });
    TViewCommands commands;
    commands.canGoBack = [this] { return CanGoBack(); };
    commands.canGoForward = [this] { return CanGoForward(); };
    commands.back = [this] { GoBack(); };
    commands.forward = [this] { GoForward(); };
    // Reload passes false, as F5 does, so an error shows at once without waiting for the file to
    // settle.
    commands.reload = [this] { Render(false); };
    commands.openInBrowser = [this] { OpenInBrowser(); };
    WebBrowser1->SetCommands(std::move(commands));
}

TPreviewForm::~TPreviewForm() {
    // The view's engine may still tell of a page's request as it goes: its
    // handlers, which are this form's, are taken back first, and the
    // components go while the form is whole. The render under way stops
    // first, and hands nothing over.
    renderer_.reset();
    WebBrowser1->SetOnFileUsed(nullptr);
    WebBrowser1->SetOnScriptMessage(nullptr);
    WebBrowser1->SetOnNetworkRefused(nullptr);
    WebBrowser1->SetOnLinkFollowed(nullptr);
    WebBrowser1->SetOnScaleChanged(nullptr);
    WebBrowser1->SetCommands(TViewCommands());
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    // The name is empty unless OpenInBrowser has run, so otherwise there is no file to delete.
    if (!opened_.empty()) std::remove(opened_.c_str());
}

void TPreviewForm::XMLBeforeNodeChange(const IXMLNodePtr&, TNodeChange) {}

void TPreviewForm::FormCreate(TObject*) {
    OleCheck(WebBrowser1->ControlInterface()->Navigate(u"about:blank", OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied(), OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied()));
}

void TPreviewForm::FormKeyDown(TObject*, TKeyCode& Key, TShiftState Shift) {
    // The key is taken as handled from the start and given back only in the last branch. Modifiers
    // must match exactly, so Ctrl+Shift+F does not open the find bar. Ctrl+C calls CopySelection
    // within the condition: if the bar has nothing to copy, the test fails, the chain runs to its
    // end and the key passes on.
    const TKeyCode key = Key;
    Key = 0;
    if (key == VK_F5 && Shift == 0)
        Render(false);
    else if (key == VK_F2 && Shift == 0)
        ToggleAreaOutlines();
    else if (Shift == ssCtrl && (key == VK_OEM_PLUS || key == VK_ADD))
        Zoom(1);
    else if (Shift == (ssCtrl | ssShift) && key == VK_OEM_PLUS)
        Zoom(1);
    else if (Shift == ssCtrl && (key == VK_OEM_MINUS || key == VK_SUBTRACT))
        Zoom(-1);
    else if (Shift == ssCtrl && key == '0')
        ResetZoom();
    else if (Shift == ssCtrl && (key == 'W' || key == 'Q'))
        Close();
    else if (Shift == ssCtrl && key == 'F')
        WebBrowser1->ShowFindBar();
    else if (Shift == ssCtrl && key == 'C' && ErrorBar1->CopySelection())
        ;
    else if ((Shift == ssAlt && key == VK_LEFT) || (Shift == 0 && key == VK_BROWSER_BACK))
        GoBack();
    else if ((Shift == ssAlt && key == VK_RIGHT) || (Shift == 0 && key == VK_BROWSER_FORWARD))
        GoForward();
    else
        Key = key;
}

void TPreviewForm::TemplateWatchChange(TObject*) { Render(true); }

void TPreviewForm::FormDropFiles(TObject*, const TDroppedItems& Items) { OpenTemplate(DroppedTemplate(Items)); }

// Replaces the whole history with this one entry, so Back and Forward have nowhere to go until a
// link is followed.
void TPreviewForm::OpenTemplate(const WideString& fileName) {
    history_ = {fileName};
    at_ = 0;
    Preview(fileName);
}

// Does not call Render: Notify sets off the watcher's change handler, so a first render takes the
// same path as one after a save. shown_ comes first because the caption and the watcher's path are
// read from it.
void TPreviewForm::Preview(const WideString& fileName) {
    shown_ = TTemplateFile(fileName);
    showsFile_ = false;
    XML->SetFileName(shown_.FileName());
    ShowCaption();
    TemplateWatch->SetFileName(shown_.Path());
    TemplateWatch->Notify();
}

bool TPreviewForm::CanGoBack() const { return at_ > 0 || showsFile_; }

// Written as a sum because size() - 1 would wrap round for an empty history; this way 1 < 0 is
// simply false.
bool TPreviewForm::CanGoForward() const { return at_ + 1 < history_.size(); }

void TPreviewForm::GoBack() {
    // Back from a file a link showed is back to the template it was on.
    if (showsFile_) {
        // at_ stays where it is, since a file shown by a link is not entered in the history.
        Preview(history_[at_]);
        return;
    }
    if (at_ == 0) return;
    Preview(history_[--at_]);
}

void TPreviewForm::GoForward() {
    if (!CanGoForward()) return;
    Preview(history_[++at_]);
}

namespace {

// The steps of the zoom, as browsers take them.
constexpr double ZoomSteps[] = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0,
                                1.1,  1.25,    1.5, 1.75,    2.0,  2.5, 3.0, 4.0, 5.0};

// The dot must come after the last slash: "a.b/page" has no extension, while "Page.HTM" is a
// template.
bool IsTemplateName(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = LowerAscii(c);
    return extension == "htm" || extension == "html" || extension == "xhtml";
}

// The folder of a template file, '/' at its end.
std::string FolderOf(const TTemplateFile& file) {
    // The slash is kept so that a relative path can be appended as it is: "/t/a.html" gives "/t/".
    // A path without a slash gives an empty folder.
    const std::size_t slash = file.Path().find_last_of('/');
    return slash == std::string::npos ? std::string() : file.Path().substr(0, slash + 1);
}

}  // namespace

// Only the sign of steps matters; each call moves one step. The factor may lie between steps, as
// when the page is fitted to the window: from 0.53, in goes to 2/3 and out to 0.5. The small
// tolerance keeps a factor a hair off a step from being moved to that same step. Above the last
// step or below the first nothing changes.
void TPreviewForm::Zoom(int steps) {
    const double now = WebBrowser1->ZoomFactor();
    const double* const end = std::end(ZoomSteps);
    if (steps > 0) {
        const double* next = std::upper_bound(std::begin(ZoomSteps), end, now + 1e-6);
        if (next != end) WebBrowser1->SetZoomFactor(*next);
    } else if (steps < 0) {
        const double* next = std::lower_bound(std::begin(ZoomSteps), end, now - 1e-6);
        if (next != std::begin(ZoomSteps)) WebBrowser1->SetZoomFactor(*(next - 1));
    }
    // The caption names the scale only when a screen is set.
    if (screen_) ShowCaption();
}

void TPreviewForm::ResetZoom() {
    WebBrowser1->SetZoomFactor(1.0);
    if (screen_) ShowCaption();
}

// The scale handler is set before the view gets its size, so a change of scale that the new layout
// brings also reaches the caption.
void TPreviewForm::SetScreen(TScreenSize screen) {
    screen_ = screen;
    WebBrowser1->SetOnScaleChanged([this](double) { ShowCaption(); });
    WebBrowser1->SetScreen(screen.width, screen.height);
    ShowCaption();
}

// Turning the outlines off takes two steps: the page script is replaced by an empty one, and the
// page now in view is told to remove the outlines it already has.
void TPreviewForm::ToggleAreaOutlines() {
    outlines_ = !outlines_;
    WebBrowser1->SetPageScript(outlines_ ? AreaOutlinesScript() : std::string());
    if (!outlines_) WebBrowser1->RunPageScript(AreaOutlinesOffScript(), nullptr);
}

void TPreviewForm::ShowCaption() {
    // "name — 1920×1080 at 53% — workbench" with a screen, else "name — workbench".
    WideString caption = shown_.Name() + u" \u2014 ";
    if (screen_) caption += Utf8ToWide(ScreenCaptionText(*screen_, WebBrowser1->ZoomFactor())) + u" \u2014 ";
    SetCaption(caption + AnsiToWide(ProgramTitle()));
}

// The count goes up before the work is handed over, so whatever was waiting on an earlier render
// is out of date from this moment.
void TPreviewForm::Render(bool fromWatch) {
    ++renders_;
    renderFromWatch_ = fromWatch;
    renderer_->Render(shown_, *XML);
}

void TPreviewForm::Rendered(TRenderedPage& page) {
    // Kept as a copy for the error shown later, which compares it with renders_ as it is by then.
    const unsigned render = renders_;
    std::optional<TRenderErrorReport> failed = std::move(page.failed);
    if (!failed) {
        try {
            // A new page: what its folder's files and scripts say is its own.
            page_ = std::move(page.markup);
            problems_ = std::move(page.problems);
            // Cleared before the page is written, because the view may report files as soon as it
            // has the page; clearing afterwards would lose them.
            usedFiles_.clear();
            WriteHtmlToView(WebBrowser1->DefaultDispatch(), page_, page.file);
            showsFile_ = false;
        } catch (...) {
            // A failure to write the page to the view is reported in the same way as a failed
            // render.
            failed = DescribeRenderError(std::current_exception(), shown_);
        }
    }
    if (!failed) {
        ErrorBar1->ShowError(WideString());
        ShowProblems();
        return;
    }
    // Everything is captured by value, since the function may run after this method has returned
    // and failed is gone.
    auto show = [this, render, heading = failed->heading, line = failed->line, told = failed->diagnostics] {
        // If render 4 fails and is held back while a save starts render 5, renders_ is 5 and the
        // old error is dropped, on stderr too.
        if (render != renders_) return;
        ErrorBar1->ShowError(heading, line.text, line.markIndex);
        // Every place of the error on stderr; the bar lists those past the
        // first, which its heading names.
        std::vector<WideString> more;
        for (std::size_t i = 0; i < told.size(); ++i) {
            std::cerr << told[i] << '\n';
            if (i > 0) more.push_back(Utf8ToWide(told[i]));
        }
        std::cerr << std::flush;
        ErrorBar1->ShowProblems(more);
    };
    if (renderFromWatch_)
        TemplateWatch->ReportWhenStill(show);
    else
        show();
}

void TPreviewForm::PageFilesChanged(const std::vector<std::string>& changed) {
    // Style sheets alone go into the live page in place; anything else the
    // page used renders the template again, as a save of it does.
    const bool sheets = std::all_of(changed.begin(), changed.end(), [](const std::string& path) {
        return path.size() > 4 && SameTextAscii(std::string_view(path).substr(path.size() - 4), ".css");
    });
    const std::string folder = FolderOf(shown_);
    // While a linked file is in view, even a style sheet leads to a full render, and a good one
    // brings the view back to the template.
    if (!sheets || showsFile_) {
        Render(true);
        return;
    }
    for (const std::string& path : changed) {
        // Turns a watched path back into the form FileUsed got it in: with the folder "/t/",
        // "/t/css/a.css" becomes "css/a.css". A path outside the folder is passed on whole.
        const std::string inFolder = path.rfind(folder, 0) == 0 ? path.substr(folder.size()) : path;
        // If two sheets are both swapped nowhere and answer after this loop, the first answer
        // starts a render and raises renders_, so the second does not start another.
        const unsigned render = renders_;
        WebBrowser1->SwapStyleSheet(inFolder, [this, render](int swapped) {
            // A sheet that the page links to through another one (@import)
            // comes with the page.
            if (swapped == 0 && render == renders_) Render(true);
        });
    }
}

void TPreviewForm::FileUsed(const TPageFileUse& use) {
    const std::string path = FolderOf(shown_) + use.path;
    // A page may ask for a file many times; the watcher gets a new list only when a path is new.
    // The problem check below still sees every use.
    if (std::find(usedFiles_.begin(), usedFiles_.end(), path) == usedFiles_.end()) {
        usedFiles_.push_back(path);
        PageFilesWatch->SetFiles(usedFiles_);
    }
    Tell(problems_.FileUsed(use));
}

// Returns true only when the view itself should go to the link; false means that the link has been
// dealt with here or goes nowhere.
bool TPreviewForm::LinkFollowed(const TPageLink& link) {
    if (link.kind == TPageLink::Outside) {
        // Never inside the preview: the desktop's browser opens it.
        OpenWithDesktop(link.url);
        return false;
    }
    if (link.missing) {
        Tell(problems_.MissingLink(link.path));
        return false;
    }
    if (IsTemplateName(link.path)) {
        // Drops the entries ahead, as a browser does: with A, B, C and at_ 0, a link to D leaves
        // A, D and at_ 1. The folder is taken from shown_, so this has to come before Preview
        // replaces it.
        history_.resize(at_ + 1);
        history_.push_back(FileNameToWide(FolderOf(shown_) + link.path));
        ++at_;
        Preview(history_[at_]);
        return false;
    }
    // Any other file of the folder shows as a browser shows it.
    showsFile_ = true;
    return true;
}

void TPreviewForm::Tell(const std::optional<std::string>& problem) {
    if (!problem) return;
    std::cerr << *problem << std::endl;
    ShowProblems();
}

// Hands the bar the full list each time, not just the newest line.
void TPreviewForm::ShowProblems() {
    std::vector<WideString> lines;
    for (const std::string& line : problems_.Lines()) lines.push_back(Utf8ToWide(line));
    ErrorBar1->ShowProblems(lines);
}

void TPreviewForm::OpenInBrowser() {
    // The page as rendered, in a file of its own that the browser may read,
    // its relative addresses those of the template's folder; it goes with
    // the preview.
    if (opened_.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        opened_ = std::string(runtime && *runtime ? runtime : "/tmp") + "/workbench-" + std::to_string(getpid()) +
                  "-page.html";
    }
    const std::string base = "<base href=\"file://" + FolderOf(shown_) + "\">";
    // The page is held in the program's own code set and is converted when that is not UTF-8.
    std::string page = CodeSetIsUtf8() ? page_ : WideToUtf8(AnsiToWide(page_));
    std::size_t at = 0;
    // The base element goes behind the doctype, since a tag ahead of it would put browsers in
    // quirks mode. In "<!DOCTYPE html><html>" the '>' is at 14, so the insertion is at 15. Without
    // a doctype it goes at the very start.
    if (page.compare(0, 9, "<!DOCTYPE") == 0 || page.compare(0, 9, "<!doctype") == 0) at = page.find('>') + 1;
    page.insert(at, base);
    // The stream is a temporary, closed at the end of this statement, so the file is written out
    // before the browser is asked to open it.
    std::ofstream(opened_, std::ios::binary | std::ios::trunc) << page;
    OpenWithDesktop("file://" + opened_);
}
