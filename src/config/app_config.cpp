/*
 * Builds the fixed configuration: one 1200×800 window, the packaging identity and icons, and the
 * page paths. Every other setting stays at its declared default.
 */
#include "config/app_config.h"

namespace kestrova {

AppConfig build_app_config()
{
    AppConfig config;
    config.package = { .product_name = "Kestrova", .version = "1.0.0" };

    WindowSpec main_window;
    main_window.title = "Kestrova";
    main_window.width = 1200;
    main_window.height = 800;
    config.windows.push_back(std::move(main_window));

    config.packaging.identifier = "com.kestrova.app";
    config.packaging.icon_files = { "icons/icon.ico", "icons/icon.png" };
    config.page = { .dev_path = "../dist", .dist_dir = "../dist", .global_page_api = false };
    return config;
}

AppPackageInfo build_package_info(AppConfig const& config)
{
    // The version goes through parse_semantic_version, so "1.0.0" becomes 1, 0, 0 with an empty
    // pre-release and build; a malformed version string would throw here.
    return {
        .name = config.package.product_name,
        .version = parse_semantic_version(config.package.version),
        .authors = "you",
        .description = "Kestrova - Telegram bot controller",
    };
}

} // namespace kestrova
