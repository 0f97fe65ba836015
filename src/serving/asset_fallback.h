#pragma once

#include "assets/embedded_asset_table.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrova::serving {

struct ResolvedAsset {
    std::string key;
    std::string bytes;
};

// Finds the bytes for an AssetRequestPath: the path itself, and after a miss (with one line on
// `error_stream`) "{}.html", "{}/index.html" and "index.html". Nothing when all of them miss.
std::optional<ResolvedAsset> resolve_asset(
    assets::EmbeddedAssetTable const& table, std::string_view request_path, std::ostream& error_stream);

} // namespace kestrova::serving
