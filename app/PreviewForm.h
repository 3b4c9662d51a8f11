// The preview window (workbench --preview TEMPLATE): the HTML view alone,
// filling the window, showing the template rendered as Button1 renders it,
// again on every save of the file and on F5. A render's error shows in a bar
// above the last good page, and never takes the focus. Its description is
// PreviewForm.dfm; its document object has the main window's settings, read
// from the main window's own description, and nothing else of that window.
#pragma once

#include "vcl/ErrorBar.h"
#include "vcl/FileWatcher.h"
#include "vcl/Forms.h"
#include "vcl/WebBrowser.h"
#include "xmldom/XMLDoc.h"

class TPreviewForm : public TForm {
public:
    TXMLDocument* XML = nullptr;
    TErrorBar* ErrorBar1 = nullptr;
    TWebBrowser* WebBrowser1 = nullptr;
    // Not in the stored description: made with the form.
    TFileWatcher* TemplateWatch = nullptr;

    void XMLBeforeNodeChange(const IXMLNodePtr& Node, TNodeChange Change);
    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, TKeyCode& Key, TShiftState Shift);
    void TemplateWatchChange(TObject* Sender);
    // One file dropped on the window is previewed in place of the template.
    void FormDropFiles(TObject* Sender, const TDroppedItems& Items);

    // Previews the template at fileName (the document object's FileName):
    // names it in the caption, renders it once the window runs and again
    // each time its file changes.
    void OpenTemplate(const WideString& fileName);

    // Renders the template from its file as it is now, on the preview's own
    // document: a tree that a failed render left open is dropped first. A
    // good render removes the error bar; an error shows in it. With
    // fromWatch, an error is shown only once the file has stayed as it was,
    // since it may have been read half-written.
    void Render(bool fromWatch);

    explicit TPreviewForm(TComponent* Owner);

private:
    // Counts the renders, so that an error held back for a file that was
    // still changing is never shown over a later render.
    unsigned renders_ = 0;
};

extern TPreviewForm* PreviewForm;
