// TEMPORARY: placeholders for main-window operations written elsewhere
// (project opening, sections and line stepping, the map), so that the window
// links before they arrive.  Weak: a real definition replaces each one.
// Delete this file once those operations are in.
#include "Lumora_Main.h"

#define LUMORA_PLACEHOLDER __attribute__((weak))

LUMORA_PLACEHOLDER void MyApp::OpenProject() {}
LUMORA_PLACEHOLDER void MyApp::PlotSec1() {}
LUMORA_PLACEHOLDER void MyApp::PlotSec2() {}
LUMORA_PLACEHOLDER void MyApp::LineIndexChanged_1() {}
LUMORA_PLACEHOLDER void MyApp::LineIndexChanged_2() {}
LUMORA_PLACEHOLDER void MyApp::Sec1Next() {}
LUMORA_PLACEHOLDER void MyApp::Sec1Prev() {}
LUMORA_PLACEHOLDER void MyApp::Sec2Next() {}
LUMORA_PLACEHOLDER void MyApp::Sec2Prev() {}
