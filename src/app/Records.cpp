// Constructors of the application records that need more than their defaults.
#include "Lumora_Main.h"

RClickClass::RClickClass()
{
    cmap_active = lumora::ColorMap::byName(cmap_list.at(cmap_active_id)).value_or(lumora::ColorMap());
}
