/*
 * Gets the caption by cutting the folder first, then the extension.
 */
#include "app/FileNameDemo.h"

#include "rtl/SysUtils.h"

AnsiString FileNameDemoCaption() { return ChangeFileExt(ExtractFileName("C:\\abc.doc"), ""); }
