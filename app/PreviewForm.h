// The preview window (workbench --preview TEMPLATE): the HTML view alone,
// filling the window, showing the template rendered as Button1 renders it,
// again on every save of the file or of any file its page used, and on F5.
// Problems (the render's error, a file of the folder the page asked for and
// did not get, its scripts' errors and warnings, an address of the network
// it was not let load) show in a bar above the last good page, which never
// takes the focus, and go to stderr as diagnostic lines. A link to another
// template of the folder previews that one; Back and Forward move along the
// templates previewed. Its description is PreviewForm.dfm; its document
// object has the main window's settings, read from the main window's own
// description, and nothing else of that window.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PageProblems.h"
#include "app/RenderWorker.h"
#include "app/ScreenSize.h"
#include "template/TemplateFile.h"
#include "vcl/ErrorBar.h"
#include "vcl/FileSetWatcher.h"
#include "vcl/FileWatcher.h"
#include "vcl/Forms.h"
#include "vcl/WebBrowser.h"
#include "xmldom/XMLDoc.h"

class TPreviewForm : public TForm {
public:
    TXMLDocument* XML = nullptr;
    TErrorBar* ErrorBar1 = nullptr;
    TWebBrowser* WebBrowser1 = nullptr;
    // Not in the stored description: made with the form. The template, and
    // the files its page used.
    TFileWatcher* TemplateWatch = nullptr;
    TFileSetWatcher* PageFilesWatch = nullptr;

    void XMLBeforeNodeChange(const IXMLNodePtr& Node, TNodeChange Change);
    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, TKeyCode& Key, TShiftState Shift);
    void TemplateWatchChange(TObject* Sender);
    // One file dropped on the window is previewed in place of the template.
    void FormDropFiles(TObject* Sender, const TDroppedItems& Items);

    // Previews the template at fileName (the document object's FileName),
    // with a history of its own: names it in the caption, renders it once the
    // window runs and again each time its file changes.
    void OpenTemplate(const WideString& fileName);

    // Renders the template from its file as it is now, on the render
    // worker's thread and document (a tree that a failed render left open is
    // dropped first); a render under way is superseded. Once the page is
    // made it goes to the view; a good render removes the error bar; an
    // error shows in it. With fromWatch, an error is shown only once the
    // file has stayed as it was, since it may have been read half-written.
    void Render(bool fromWatch);

    // The render on its own thread, for tests.
    TRenderWorker& Renderer() { return *renderer_; }

    // The templates previewed in this window, as links led to them.
    bool CanGoBack() const;
    bool CanGoForward() const;
    void GoBack();
    void GoForward();

    // The page's zoom: one step in or out, or back to 100%.
    void Zoom(int steps);
    void ResetZoom();

    // Lays the page out at the screen's size, shown whole in the window
    // until the zoom is set; the caption names the size and the scale.
    void SetScreen(TScreenSize screen);
    // F2: the play areas' outlines over the page, on or off.
    void ToggleAreaOutlines();
    bool AreaOutlinesShown() const { return outlines_; }

    explicit TPreviewForm(TComponent* Owner);
    ~TPreviewForm() override;

private:
    // Names the template at fileName and renders it, without touching the
    // history.
    void Preview(const WideString& fileName);
    void Rendered(TRenderedPage& page);
    void PageFilesChanged(const std::vector<std::string>& changed);
    void FileUsed(const TPageFileUse& use);
    bool LinkFollowed(const TPageLink& link);
    void Tell(const std::optional<std::string>& problem);
    void ShowProblems();
    void OpenInBrowser();
    void ShowCaption();

    // Counts the renders, so that an error held back for a file that was
    // still changing is never shown over a later render.
    unsigned renders_ = 0;
    bool renderFromWatch_ = false;
    std::unique_ptr<TRenderWorker> renderer_;
    TTemplateFile shown_;
    std::vector<WideString> history_;
    std::size_t at_ = 0;
    // The view shows a file of the folder that a link led to, not the page.
    bool showsFile_ = false;
    TPageProblems problems_;
    std::vector<std::string> usedFiles_;
    // The page written last, and the file that Open in browser wrote it to.
    AnsiString page_;
    std::string opened_;
    std::optional<TScreenSize> screen_;
    bool outlines_ = false;
};

extern TPreviewForm* PreviewForm;
