#include "template/TemplateRender.h"

#include "rtl/Variants.h"
#include "template/PlayAreas.h"
#include "template/RenderTemplate.h"

// An open document that names a file holds a tree read from it.
void DropTreeFromFile(TXMLDocument& xml) {
    if (xml.Active() && !xml.FileName().empty()) xml.SetActive(false);
}

std::optional<TRenderErrorReport> RenderTemplateFile(TXMLDocument& xml, TStrings& log, const TPageWriter& writePage,
                                                     TStaleTree staleTree, std::string_view shownAs) {
    std::optional<TTemplateFile> file;
    try {
        file.emplace(xml.FileName());
        if (staleTree == TStaleTree::Drop) DropTreeFromFile(xml);
        RenderTemplate(xml, log, [&](const AnsiString& markup) { writePage(markup, file->Path()); });
        return std::nullopt;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            // A div without an id stops the walk where it stands: every such
            // div of the tree it left open is named where it is.
            try {
                std::rethrow_exception(error);
            } catch (const EVariantTypeCastError&) {
                if (xml.Active() && file)
                    return DescribeDivsWithoutId(error, *file, shownAs,
                                                 LinesOfDivsWithoutId(xml.DocumentNode(), MaxNamedPlaces));
            } catch (...) {
            }
            return DescribeRenderError(error, file ? *file : TTemplateFile(), shownAs);
        } catch (...) {
            // No room left to describe it: the error alone.
            TRenderErrorReport bare;
            bare.error = error;
            return bare;
        }
    }
}
