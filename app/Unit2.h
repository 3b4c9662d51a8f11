// The main window of the workbench: its components, as its stored
// description Unit2.dfm creates them, and the handlers that run the
// experiments.
#pragma once

#include "vcl/FileWatcher.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/WebBrowser.h"
#include "xmldom/XMLDoc.h"

class TForm2 : public TForm {
public:
    TXMLDocument* XML = nullptr;
    TButton* Button1 = nullptr;
    TMemo* Memo1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button4 = nullptr;
    TButton* Button5 = nullptr;
    TButton* Button6 = nullptr;
    TEdit* Edit1 = nullptr;
    TWebBrowser* WebBrowser1 = nullptr;
    // Not in the stored description: made by WatchTemplate.
    TFileWatcher* TemplateWatch = nullptr;

    void Button1Click(TObject* Sender);
    void XMLBeforeNodeChange(const IXMLNodePtr& Node, TNodeChange Change);
    void FormCreate(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void FormDropFiles(TObject* Sender, const TDroppedItems& Items);
    void TemplateWatchChange(TObject* Sender);

    // Renders the template as Button1 does once the window runs, and again
    // each time the file that the document object names changes on disk;
    // such a render's error goes to the log, not to the error box.
    void WatchTemplate();

    explicit TForm2(TComponent* Owner);
};

extern TForm2* Form2;
