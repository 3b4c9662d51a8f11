#include "Unit2.h"

#include "app/HtmlView.h"
#include "app/XMLDocumentClass.h"
#include "hex/HexTiming.h"
#include "rtl/SysUtils.h"
#include "template/RenderTemplate.h"
#include "xmldemo/XmlDemo.h"

TForm2* Form2 = nullptr;

namespace {

const TPublishedTable& PublishedOfTForm2() {
    static const TPublishedTable table = TPublishedTable("TForm2")
                                             .Field("XML", &TForm2::XML)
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
                                             .Handler("XMLBeforeNodeChange", &TForm2::XMLBeforeNodeChange)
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
    ReadForm("Unit2.dfm", PublishedOfTForm2());
    // What a page's script dialogs say goes to the output log.
    WebBrowser1->SetDialogLog(Memo1->Lines());
}

void TForm2::Button1Click(TObject*) { RenderTemplate(*XML, *Memo1->Lines(), HtmlViewWriter(*WebBrowser1)); }

void TForm2::XMLBeforeNodeChange(const IXMLNodePtr&, TNodeChange) {}

void TForm2::FormCreate(TObject*) {
    OleInitialize(nullptr);
    OleCheck(WebBrowser1->ControlInterface()->Navigate(u"about:blank", OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied(), OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied()));
    WriteHtmlToView(WebBrowser1->DefaultDispatch(), StartPageMarkup);
}

void TForm2::Button2Click(TObject*) { SetCaption(ChangeFileExt(ExtractFileName("C:\\abc.doc"), "")); }

void TForm2::Button3Click(TObject*) { RunXmlDemo(*XML, *Memo1->Lines()); }

void TForm2::Button4Click(TObject*) { SetCaption(HexFloatCaption()); }

void TForm2::Button5Click(TObject*) { RunHexTimings(*Memo1->Lines()); }

void TForm2::Button6Click(TObject*) {}
