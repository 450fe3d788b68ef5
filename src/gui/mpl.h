#pragma once
// The plotting layer: figures, axes, artists, the canvas and the toolbar.
#include "mpl_canvas.h"
#include "mpl_figure.h"
#include "mpl_style.h"
#include "mpl_toolbar.h"
