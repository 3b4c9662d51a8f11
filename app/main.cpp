// The workbench: one window, whose buttons run the experiments.
#include "app/Unit2.h"

int main(int argc, char** argv) {
    try {
        Application->Initialize(argc, argv);
        Application->CreateForm(Form2);
        Application->Run();
    } catch (...) {
        // The main window could not be made: its description is broken.
        Application->HandleException(std::current_exception());
        Application->Shutdown();
        return 1;
    }
    Application->Shutdown();
    return 0;
}
