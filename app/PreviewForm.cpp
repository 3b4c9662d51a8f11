#include "app/PreviewForm.h"

#include "app/DroppedTemplate.h"
#include "app/HtmlView.h"
#include "app/ProgramIcon.h"
#include "app/RenderReport.h"
#include "app/StoredDescription.h"
#include "app/XMLDocumentClass.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "template/RenderTemplate.h"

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
        RenderTemplateFile(false);
    }
}

void TPreviewForm::TemplateWatchChange(TObject*) { RenderTemplateFile(true); }

void TPreviewForm::FormDropFiles(TObject*, const TDroppedItems& Items) { OpenTemplate(DroppedTemplate(Items)); }

void TPreviewForm::OpenTemplate(const WideString& fileName) {
    XML->SetFileName(fileName);
    SetCaption(TemplateName(fileName) + u" \u2014 " + AnsiToWide(ProgramTitle()));
    TemplateWatch->SetFileName(XMLDocFilePath(fileName));
    TemplateWatch->Notify();
}

void TPreviewForm::RenderTemplateFile(bool fromWatch) {
    const unsigned render = ++renders_;
    XML->SetActive(false);
    const std::string file = XMLDocFilePath(XML->FileName());
    try {
        // The leading comment goes nowhere: the preview has no log.
        TStringList comment;
        RenderTemplate(*XML, comment, [&](const AnsiString& markup) {
            WriteHtmlToView(WebBrowser1->DefaultDispatch(), markup, file);
        });
        ErrorBar1->Clear();
    } catch (...) {
        const TRenderErrorReport report = DescribeRenderError(std::current_exception(), XML->FileName());
        auto show = [this, render, report] {
            if (render == renders_) ErrorBar1->ShowError(report.heading, report.line.text, report.line.markIndex);
        };
        if (fromWatch)
            TemplateWatch->ReportWhenStill(show);
        else
            show();
    }
}
