#include "app/WindowMain.h"

#include <iostream>

#include "app/PreviewForm.h"
#include "app/ScreenCommands.h"
#include "app/Unit2.h"
#include "vcl/Registration.h"

int WorkbenchWindowMain(char* programName, const StartOptions& options,
                        const std::optional<WideString>& templateFileName) {
    // The toolkit is given no arguments: the program's own were read before,
    // and the command line takes no other.
    if (options.action == TStartAction::Run)
        return templateFileName ? RunScreenCommand(programName, options, *templateFileName, std::cout, std::cerr) : 2;
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {programName, nullptr};
    try {
        PrepareHtmlEngine(options.network);
        RegisterStandardClasses();
        Application->Initialize(toolkitArgc, toolkitArgv, options.verbose ? TDiagnostics::All : TDiagnostics::Errors);
        if (options.preview && templateFileName) {
            Application->CreateForm(PreviewForm);
            if (options.screen) PreviewForm->SetScreen(*options.screen);
            PreviewForm->OpenTemplate(*templateFileName);
        } else {
            Application->CreateForm(Form2);
            if (templateFileName) Form2->XML->SetFileName(*templateFileName);
            if (options.watch) Form2->WatchTemplate();
        }
        Application->Run();
    } catch (...) {
        // No display, or the main window could not be made (its description
        // is broken): said in the error box, or on stderr without a toolkit.
        HandleException(std::current_exception());
        Application->Shutdown();
        return 1;
    }
    Application->Shutdown();
    return 0;
}
