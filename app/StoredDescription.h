// The stored description of the main window, app/Unit2.dfm, as it is
// compiled into the program.
#pragma once

#include <string_view>

inline constexpr char StoredFormName[] = "Unit2.dfm";

std::string_view StoredFormOfTForm2();
