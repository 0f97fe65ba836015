#pragma once

#include "assets/embedded_asset_table.h"
#include "platform/scheme.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace kestrova::serving {

// Answers every request on the application origin from the embedded asset table, whatever its
// method: the file for the path, or after a missing-asset line the entry document. Holds no state
// between requests; usable as a platform::SchemeHandler.
class AssetRequestHandler {
public:
    // `window_origin` is the Access-Control-Allow-Origin value; missing-asset lines go to
    // `error_stream`, which must outlive the handler.
    AssetRequestHandler(std::shared_ptr<assets::EmbeddedAssetTable const> table, std::string window_origin,
        std::ostream& error_stream);

    // Nothing when no candidate of the fallback chain is in the table or the answer cannot be built.
    std::optional<platform::SchemeResponse> operator()(platform::SchemeRequest const& request) const;

    std::optional<platform::SchemeResponse> answer(std::string_view address) const;

private:
    std::shared_ptr<assets::EmbeddedAssetTable const> m_table;
    std::string m_window_origin;
    std::ostream* m_error_stream;
};

} // namespace kestrova::serving
