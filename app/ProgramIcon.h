// The program's icon, app/workbench.svg, as it is compiled into the window's
// module.
#pragma once

#include <string_view>

std::string_view ProgramIconSvg();
