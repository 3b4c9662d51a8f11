#include "app/PreviewForm.h"

#include "app/DroppedTemplate.h"
#include "app/HtmlView.h"
#include "app/ProgramIcon.h"
#include "app/StoredDescription.h"
#include "app/XMLDocumentClass.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "template/TemplateRender.h"

TPreviewForm* PreviewForm = nullptr;

namespace {

inline constexpr char PreviewDescriptionName[] = "PreviewForm.dfm";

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

TPreviewForm::TPreviewForm(TComponent* Owner) : TForm(Owner) {
    RegisterXMLDocumentClass();
    ReadPublishedComponents(*this, PublishedDocumentOfTPreviewForm(), StoredDescriptionOfTForm2(),
                            StoredDescriptionName);
    ReadDescription(StoredDescriptionOfTPreviewForm(), PreviewDescriptionName, PublishedOfTPreviewForm());
    SetIcon(ProgramIconSvg());
    TemplateWatch = new TFileWatcher(this);
    TemplateWatch->SetOnChange([this](TObject* sender) { TemplateWatchChange(sender); });
    SetOnDropFiles([this](TObject* sender, const TDroppedItems& items) { FormDropFiles(sender, items); });
}

void TPreviewForm::XMLBeforeNodeChange(const IXMLNodePtr&, TNodeChange) {}

void TPreviewForm::FormCreate(TObject*) {
    OleCheck(WebBrowser1->ControlInterface()->Navigate(u"about:blank", OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied(), OleVariant::NotSupplied(),
                                                       OleVariant::NotSupplied()));
}

void TPreviewForm::FormKeyDown(TObject*, TKeyCode& Key, TShiftState Shift) {
    if (Key == VK_F5 && Shift == 0) {
        Key = 0;
        Render(false);
    }
}

void TPreviewForm::TemplateWatchChange(TObject*) { Render(true); }

void TPreviewForm::FormDropFiles(TObject*, const TDroppedItems& Items) { OpenTemplate(DroppedTemplate(Items)); }

void TPreviewForm::OpenTemplate(const WideString& fileName) {
    const TTemplateFile file(fileName);
    XML->SetFileName(file.FileName());
    SetCaption(file.Name() + u" \u2014 " + AnsiToWide(ProgramTitle()));
    TemplateWatch->SetFileName(file.Path());
    TemplateWatch->Notify();
}

void TPreviewForm::Render(bool fromWatch) {
    const unsigned render = ++renders_;
    // The leading comment goes nowhere: the preview has no log.
    TStringList comment;
    const auto failed = RenderTemplateFile(*XML, comment, HtmlViewWriter(WebBrowser1->DefaultDispatch()),
                                           TStaleTree::Drop);
    if (!failed) {
        ErrorBar1->Clear();
        return;
    }
    auto show = [this, render, heading = failed->heading, line = failed->line] {
        if (render == renders_) ErrorBar1->ShowError(heading, line.text, line.markIndex);
    };
    if (fromWatch)
        TemplateWatch->ReportWhenStill(show);
    else
        show();
}
