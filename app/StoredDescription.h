// The stored description of the main window, app/Unit2.dfm, as it is
// compiled into the program, and what it is read with.
#pragma once

#include <string_view>

#include "vcl/core/FormBinder.h"

inline constexpr char StoredDescriptionName[] = "Unit2.dfm";

std::string_view StoredDescriptionOfTForm2();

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
