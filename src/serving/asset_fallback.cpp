/*
 * Maps a request path to an embedded asset. The path is tried as written first. After a miss, one
 * line goes to the error stream, and then "path.html", "path/index.html" and "index.html" are
 * tried in that order, with the first hit winning.
 */
#include "serving/asset_fallback.h"

#include "serving/asset_path.h"

namespace kestrova::serving {

namespace {

std::optional<ResolvedAsset> lookup_text(assets::EmbeddedAssetTable const& table, std::string_view text)
{
    // Lookups use the key form, so "docs" is looked up as "/docs", and its fallbacks as
    // "/docs.html", "/docs/index.html" and "/index.html".
    auto key = asset_path_from_text(text);
    auto bytes = table.lookup(key);
    if (!bytes)
        return std::nullopt;
    return ResolvedAsset { std::move(key), std::move(*bytes) };
}

} // namespace

std::optional<ResolvedAsset> resolve_asset(
    assets::EmbeddedAssetTable const& table, std::string_view request_path, std::ostream& error_stream)
{
    if (auto found = lookup_text(table, request_path))
        return found;

    // One whole line per miss, so lines of concurrent writers do not interleave.
    std::string const path { request_path };
    std::string const line = "Asset `" + path + "` not found; fallback to " + path + ".html\n";
    error_stream.write(line.data(), static_cast<std::streamsize>(line.size()));
    error_stream.flush();

    for (auto const& candidate : { path + ".html", path + "/index.html", std::string("index.html") }) {
        if (auto found = lookup_text(table, candidate))
            return found;
    }
    return std::nullopt;
}

} // namespace kestrova::serving
