#include "ColorMapPreview.h"

#include "ColorMaps.h"

#include <algorithm>
#include <cmath>

namespace lumora {

std::vector<std::uint8_t> colormapPreviewRow(const ColorMap& cmap, int width)
{
    std::vector<std::uint8_t> row;
    const int n = cmap.size();
    if (width <= 0 || n <= 0)
        return row;
    row.reserve(std::size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        const double pos = width > 1 ? double(x) / double(width - 1) : 0.0;
        // the map's lookup: entry floor(pos * N), the top end on the last entry
        const int i = std::clamp(int(std::floor(pos * n)), 0, n - 1);
        for (double c : cmap.entry(i))
            row.push_back(std::uint8_t(std::clamp(c, 0.0, 1.0) * 255.0));
    }
    return row;
}

}  // namespace lumora
