// The workbench: one window, whose buttons run the experiments.
#include <cstdlib>

#include "app/CommandLine.h"
#include "app/Unit2.h"

int main(int argc, char** argv) {
    StartOptions options;
    try {
        options = ReadStartOptions(argc, argv, std::getenv("WORKBENCH_VERBOSE"));
    } catch (const ECommandLineError& e) {
        Application->ShowException(e.Message());
        return 2;
    }
    // The toolkit is given no arguments: the program's own were read above,
    // and the command line takes no other.
    int toolkitArgc = 1;
    try {
        Application->Initialize(toolkitArgc, argv, options.verbose ? TDiagnostics::All : TDiagnostics::Errors);
        Application->CreateForm(Form2);
        Application->Run();
    } catch (...) {
        // No display, or the main window could not be made (its description
        // is broken): said in the error box, or on stderr without a toolkit.
        Application->HandleException(std::current_exception());
        Application->Shutdown();
        return 1;
    }
    Application->Shutdown();
    return 0;
}
