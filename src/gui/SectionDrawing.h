#pragma once
// Where a section widget's interpolated drawings take their grids from, and
// the misfit axes of a widget taken away without a line.

#include <memory>

class MplWidget;
namespace lumora { class SectionGridCache; }

// Lets `widget`'s interpolated sections take their grids from `cache`
// (shared with other widgets, prepared ahead by its owner).  Without one
// (or after a call with none) the widget keeps the grid it drew last, so
// that drawing the same section again does not make it anew.
void shareSectionGrids(MplWidget* widget, std::shared_ptr<lumora::SectionGridCache> cache);

// Takes the data-misfit axes (the widget's axY2) out of the widget's figure,
// if it is there; nothing is redrawn.  Needs no line: a section whose
// drawing failed, even before it found its line, is left without it.
void removeMisfitAxes(MplWidget* widget);
