#pragma once

// ClampDpi and the metre conversion belong to the page image, which stores a
// resolution of its own; this name stays for the code that still includes it.
#include "image/dpi.h"
