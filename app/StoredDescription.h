// The stored descriptions of the windows, app/Unit2.dfm of the main window
// and app/PreviewForm.dfm of the preview, as they are compiled into the
// program, and what the main window's is read with.
#pragma once

#include <string_view>

#include "vcl/core/FormBinder.h"

inline constexpr char StoredDescriptionName[] = "Unit2.dfm";

std::string_view StoredDescriptionOfTForm2();
std::string_view StoredDescriptionOfTPreviewForm();

// The start of TForm2's published table: the class the description is of,
// and the document object's field and hook. TForm2 goes on with its
// controls and handlers (app/Unit2.cpp); --run reads the document object
// alone into a class of its own with these two members (app/RunCommand.cpp).
template <class Form>
TPublishedTable PublishedDocumentOfTForm2() {
    return TPublishedTable("TForm2")
        .Field("XML", &Form::XML)
        .Handler("XMLBeforeNodeChange", &Form::XMLBeforeNodeChange);
}
