// The window's start with everything linked into the executable, for the
// window-start benchmark to compare the program with.
#include <clocale>

#include "app/WindowMain.h"

int main(int, char** argv) {
    std::setlocale(LC_ALL, "");
    return WorkbenchWindowMain(argv[0], StartOptions(), std::nullopt);
}
