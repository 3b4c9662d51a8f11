// The one list of the window library's component classes that a form's
// description can name. Each class registers its own properties in its own
// unit (RegisterButtonClass in vcl/Button.cpp, ...); a new control adds its
// call here. The program calls it once at its start, before it reads a form.
#pragma once

void RegisterStandardClasses();
