// What the application object settles before the toolkit starts: that
// nothing is cached on disk, and what the toolkit and the HTML engine may
// print. Used by vcl/Application.cpp only; the display is vcl/Display.h's.
#pragma once

// Keeps the toolkit's and Mesa's compiled shaders in memory instead of under
// ~/.cache; the HTML engine's profile keeps nothing on disk by itself.
void KeepShaderCachesInMemory();

// From now on the toolkit's messages reach stderr only when they are errors
// (critical or fatal), the HTML engine logs only what is fatal, and a page's
// console says nothing.
void ShowOnlyErrors();
