// The template among what was dropped on a window: one file, and nothing
// else.
#pragma once

#include "rtl/System.h"
#include "vcl/FormDrops.h"

// The dropped file's path; raises Exception, naming what was dropped, for
// several files, a folder, a web address or a text.
WideString DroppedTemplate(const TDroppedItems& items);
