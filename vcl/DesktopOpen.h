// Opening an address or a file the way the desktop opens it.
#pragma once

#include <string>

// Hands target (an address, or a file's path) to the desktop's opener,
// xdg-open, found on PATH, and does not wait for it. False when it could
// not be started.
bool OpenWithDesktop(const std::string& target);
