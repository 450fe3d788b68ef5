#pragma once
// Geographic WGS 84 latitude/longitude (EPSG:4326) to Web Mercator metres
// (EPSG:3857) through PROJ.  PROJ looks for its database proj.db in the
// program's folder.

#include <QString>

#include <span>
#include <stdexcept>
#include <string>

namespace lumora {

// A failure of PROJ; what() is PROJ's own text.
class ProjError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts the points in place: `x` holds the longitudes and `y` the
// latitudes in degrees on entry, the Web Mercator easting and northing in
// metres on return.  All points go through PROJ in one call, with a
// transformation created for this call; a point PROJ cannot project comes
// back as PROJ gives it.  Throws ProjError when the transformation cannot be
// created or applied.
void geographicToWebMercator(std::span<double> x, std::span<double> y);

// The folder PROJ searches for proj.db: the program's folder once the
// application object exists, else PROJ's own default (empty).
QString projSearchFolder();

}  // namespace lumora
