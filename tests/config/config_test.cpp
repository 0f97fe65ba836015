/*
 * Checks the fixed values that build_app_config returns, the single window it declares, and the
 * package info derived from it. Also checks how start_url_for_entry maps an entry document to a
 * URL on the app origin.
 */
#include "config/app_config.h"
#include "config/app_origin.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(AppConfig, HoldsTheApplicationsValues)
{
    auto config = build_app_config();
    EXPECT_EQ(config.package.product_name, "Kestrova");
    EXPECT_EQ(config.package.version, "1.0.0");
    EXPECT_EQ(config.packaging.identifier, "com.kestrova.app");
    EXPECT_EQ(config.packaging.icon_files, (std::vector<std::string> { "icons/icon.ico", "icons/icon.png" }));
    EXPECT_NE(config.packaging.webview_install_mode, WebViewInstallMode::FixedRuntime);
    EXPECT_FALSE(config.security.content_security_policy);
    EXPECT_FALSE(config.security.freeze_prototype);
    EXPECT_FALSE(config.security.plain_http_scheme);
    EXPECT_TRUE(config.security.remote_domain_access.empty());
    EXPECT_EQ(config.page.dist_dir, "../dist");
    EXPECT_FALSE(config.page.global_page_api);
    EXPECT_EQ(config.pattern, CommunicationPattern::Brownfield);
    EXPECT_FALSE(config.system_tray);
    // Every service switch in the allow list must be off.
    for (bool on : config.allow_list.service_switches)
        EXPECT_FALSE(on);
    EXPECT_TRUE(config.allow_list.file_access_paths.empty());
    EXPECT_TRUE(config.allow_list.local_file_scheme_paths.empty());
    EXPECT_TRUE(config.allow_list.http_addresses.empty());
    EXPECT_FALSE(config.allow_list.open_link_pattern);
}

TEST(AppConfig, TheOneWindowDiffersFromTheDefaultOnlyInTitleAndSize)
{
    auto config = build_app_config();
    ASSERT_EQ(config.windows.size(), 1u);
    auto const& window = config.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Kestrova");
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 800);
    EXPECT_EQ(window.url, WindowUrl(AppPath { "index.html" }));

    WindowSpec expected;
    expected.title = "Kestrova";
    expected.width = 1200;
    expected.height = 800;
    // Comparing against a default WindowSpec given only a title and size shows that every other
    // field keeps its default.
    EXPECT_EQ(window, expected);
    EXPECT_FALSE(window_position(window));
    EXPECT_FALSE(window.center);
}

TEST(AppPackageInfo, NameAndParsedVersion)
{
    auto info = build_package_info(build_app_config());
    EXPECT_EQ(info.name, "Kestrova");
    // The version text is parsed into three numbers, with both trailing text parts empty, and
    // prints back unchanged.
    EXPECT_EQ(info.version, (SemanticVersion { 1, 0, 0, "", "" }));
    EXPECT_EQ(info.version.to_string(), "1.0.0");
    EXPECT_EQ(info.description, "Kestrova - Telegram bot controller");
}

TEST(AppPackageInfo, AVersionThatIsNoSemanticVersionFails)
{
    auto config = build_app_config();
    // "1.0" lacks the third number, so building the package info throws.
    config.package.version = "1.0";
    EXPECT_THROW(build_package_info(config), VersionParseError);
}

TEST(StartUrl, EntryDocumentIndexOpensAtTheOriginsRoot)
{
    // Only the exact entry index.html maps to the origin's root. Any other name is appended after
    // the root slash, and one with a leading slash keeps a single slash and is not taken as the
    // index.
    EXPECT_EQ(start_url_for_entry("index.html"), "kestrova://localhost/");
    EXPECT_EQ(start_url_for_entry("other.html"), "kestrova://localhost/other.html");
    EXPECT_EQ(start_url_for_entry("/index.html"), "kestrova://localhost/index.html");
}

} // namespace
} // namespace kestrova
