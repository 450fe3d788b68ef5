#pragma once
// Pixels of a colour map's gradient preview.

#include <cstdint>
#include <vector>

namespace lumora {

class ColorMap;

// One row of `width` RGB pixels (3 bytes each): column x shows the map's
// colour at x / (width - 1); each channel (0..1) times 255, truncated.
std::vector<std::uint8_t> colormapPreviewRow(const ColorMap& cmap, int width);

}  // namespace lumora
