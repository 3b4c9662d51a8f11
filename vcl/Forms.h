// Forms and the application object, for the program's code that uses them
// together: the application (vcl/Application.h), the form (vcl/Form.h) and
// how handlers run (vcl/Handlers.h).
#pragma once

#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Handlers.h"
