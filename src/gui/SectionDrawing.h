#pragma once
// Where a section widget's interpolated drawings take their grids from.

#include <memory>

class MplWidget;
namespace lumora { class SectionGridCache; }

// Lets `widget`'s interpolated sections take their grids from `cache`
// (shared with other widgets, prepared ahead by its owner).  Without one
// (or after a call with none) the widget keeps the grid it drew last, so
// that drawing the same section again does not make it anew.
void shareSectionGrids(MplWidget* widget, std::shared_ptr<lumora::SectionGridCache> cache);
