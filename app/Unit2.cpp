#include "Unit2.h"

#include "app/DroppedTemplate.h"
#include "app/FileNameDemo.h"
#include "app/HtmlView.h"
#include "app/StoredDescription.h"
#include "app/XMLDocumentClass.h"
#include "hex/HexFloat.h"
#include "hex/HexTiming.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "template/TemplateRender.h"
#include "xmldemo/XmlDemo.h"

TForm2* Form2 = nullptr;

namespace {

const TPublishedTable& PublishedOfTForm2() {
    static const TPublishedTable table = PublishedDocumentOfTForm2<TForm2>()
                                             .Field("Button1", &TForm2::Button1)
                                             .Field("Memo1", &TForm2::Memo1)
                                             .Field("Button2", &TForm2::Button2)
                                             .Field("Button3", &TForm2::Button3)
                                             .Field("Button4", &TForm2::Button4)
                                             .Field("Button5", &TForm2::Button5)
                                             .Field("Button6", &TForm2::Button6)
                                             .Field("Edit1", &TForm2::Edit1)
                                             .Field("WebBrowser1", &TForm2::WebBrowser1)
                                             .Handler("Button1Click", &TForm2::Button1Click)
                                             .Handler("FormCreate", &TForm2::FormCreate)
                                             .Handler("Button2Click", &TForm2::Button2Click)
                                             .Handler("Button3Click", &TForm2::Button3Click)
                                             .Handler("Button4Click", &TForm2::Button4Click)
                                             .Handler("Button5Click", &TForm2::Button5Click)
                                             .Handler("Button6Click", &TForm2::Button6Click);
    return table;
}

}  // namespace

TForm2::TForm2(TComponent* Owner) : TForm(Owner) {
    RegisterXMLDocumentClass();
    ReadDescription(StoredDescriptionOfTForm2(), StoredDescriptionName, PublishedOfTForm2());
    // What a page's script dialogs say goes to the output log.
    WebBrowser1->SetDialogLog(Memo1->Lines());
    SetOnDropFiles([this](TObject* sender, const TDroppedItems& items) { FormDropFiles(sender, items); });
}

// A failed render's error goes on to the error box, and the document object
// keeps the state the error found it in.
void TForm2::Button1Click(TObject*) {
    if (const auto failed = RenderTemplateFile(*XML, *Memo1->Lines(), HtmlViewWriter(WebBrowser1->DefaultDispatch())))
        std::rethrow_exception(failed->error);
}

void TForm2::XMLBeforeNodeChange(const IXMLNodePtr&, TNodeChange) {}

void TForm2::FormCreate(TObject*) {
    OleInitialize(nullptr);
    OleCheck(WebBrowser1->ControlInterface()->Navigate(u"about:blank", OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied(), OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied()));
    WriteHtmlToView(WebBrowser1->DefaultDispatch(), StartPageMarkup);
}

void TForm2::Button2Click(TObject*) { SetCaption(FileNameDemoCaption()); }

void TForm2::Button3Click(TObject*) { RunXmlDemo(*XML, *Memo1->Lines()); }

void TForm2::Button4Click(TObject*) { SetCaption(HexFloatCaption()); }

void TForm2::Button5Click(TObject*) { RunHexTimings(*Memo1->Lines()); }

void TForm2::Button6Click(TObject*) {}

// One file dropped becomes the template, as a template named on the command
// line does, and is rendered as Button1 renders.
void TForm2::FormDropFiles(TObject* Sender, const TDroppedItems& Items) {
    const TTemplateFile dropped(DroppedTemplate(Items));
    XML->SetFileName(dropped.FileName());
    if (TemplateWatch) TemplateWatch->SetFileName(dropped.Path());
    Button1Click(Sender);
}

// A change of the watched file renders as Button1 does, but from the file as
// it is now, and tells an error in one line of the log, so that no box takes
// the focus from the editor the file was saved in; an error of a file that
// then changes again (saved in parts) is not told at all.
void TForm2::TemplateWatchChange(TObject*) {
    const auto failed = RenderTemplateFile(*XML, *Memo1->Lines(), HtmlViewWriter(WebBrowser1->DefaultDispatch()),
                                           TStaleTree::Drop);
    if (!failed) return;
    // A press of Button1 then starts from the file too.
    DropTreeFromFile(*XML);
    const AnsiString line = WideToAnsi(OneLine(Utf8ToWide(failed->diagnostic), 1000));
    TemplateWatch->ReportWhenStill([this, line] { Memo1->Lines()->Add(line); });
}

void TForm2::WatchTemplate() {
    if (!TemplateWatch) {
        TemplateWatch = new TFileWatcher(this);
        TemplateWatch->SetOnChange([this](TObject* sender) { TemplateWatchChange(sender); });
    }
    TemplateWatch->SetFileName(TTemplateFile(XML->FileName()).Path());
    TemplateWatch->Notify();
}
