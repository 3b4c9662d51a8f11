/*
 * Calls each control class's registration function in turn, so that a form's description can name
 * these classes.
 */
#include "vcl/Registration.h"

#include "vcl/Button.h"
#include "vcl/Controls.h"
#include "vcl/Edit.h"
#include "vcl/ErrorBar.h"
#include "vcl/Form.h"
#include "vcl/Memo.h"
#include "vcl/WebBrowser.h"

void RegisterStandardClasses() {
    RegisterControlClass();
    RegisterFormClass();
    RegisterButtonClass();
    RegisterMemoClass();
    RegisterEditClass();
    RegisterWebBrowserClass();
    RegisterErrorBarClass();
}
