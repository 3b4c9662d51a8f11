// Button2's command, the file-name demo, which the window and --run share.
#pragma once

#include "rtl/System.h"

// The caption it sets: the bare name of "C:\abc.doc", "abc".
AnsiString FileNameDemoCaption();
