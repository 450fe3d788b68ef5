#pragma once
// What a section plot shows, as the window tests look at it.

#include "MplWidget.h"

#include <QString>

namespace lumora::testing {

// Model bars: rectangles and no image.
inline bool drawnAsBars(MplWidget* plot)
{
    return plot->axes->images().empty() && !plot->axes->collections().empty();
}

// The interpolated section: one image and no rectangles.
inline bool drawnInterpolated(MplWidget* plot)
{
    return plot->axes->images().size() == 1 && plot->axes->collections().empty();
}

// The DOI curves on the section's main axes.
inline int doiLines(MplWidget* plot)
{
    int n = 0;
    for (mpl::Line2D* l : plot->axes->lines())
        n += l->label() == QStringLiteral("DOI") ? 1 : 0;
    return n;
}

// The data-misfit curve's own axes is in the figure.
inline bool hasMisfitAxes(MplWidget* plot)
{
    return plot->fig->axes().size() == 2;
}

}  // namespace lumora::testing
