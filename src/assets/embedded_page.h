#pragma once

// Implemented by the source that the build generates for one page directory and icon file
// (kestrova_embed_page in CMake). A program links exactly one such library.

#include "assets/default_window_icon.h"
#include "assets/embedded_asset_table.h"

namespace kestrova::assets {

// The table over the program's constant data; made on first use, never released.
EmbeddedAssetTable const& embedded_asset_table();

// A fresh copy of the icon's pixels, owned by the caller.
DefaultWindowIcon default_window_icon();

} // namespace kestrova::assets
