#pragma once

#include "base/icon.h"

namespace kestrova::assets {

// The first image of the application's icon file, decoded.
using DefaultWindowIcon = Icon;

} // namespace kestrova::assets
