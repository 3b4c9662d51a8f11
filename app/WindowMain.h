// The entry of the window's module: the toolkit, the HTML engine and the main
// window live in a module of their own, which the program loads only when it
// opens the window (app/main.cpp), so that a run without one loads neither.
#pragma once

#include <optional>

#include "app/CommandLine.h"
#include "rtl/System.h"

// Opens the main window and runs it until it is closed: with templateFileName
// as the document object's FileName in place of the stored one when there is
// one, and watching the template when options ask for it; or, when options
// ask for the preview and there is a template, the preview of it instead;
// or, for --run areas and --run screenshot, runs the command with no
// display (app/ScreenCommands.h).
// programName must live as long as the process. Returns the program's exit
// status.
extern "C" int WorkbenchWindowMain(char* programName, const StartOptions& options,
                                   const std::optional<WideString>& templateFileName);
using WindowMainFunction = decltype(&WorkbenchWindowMain);
inline constexpr char WindowMainName[] = "WorkbenchWindowMain";
