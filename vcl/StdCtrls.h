// The standard controls, for the program's code that uses them all: push
// button, multi-line text box, single-line edit box.
#pragma once

#include "vcl/Button.h"
#include "vcl/Edit.h"
#include "vcl/Memo.h"
