#pragma once

// The configuration compiled into the program. Settings that nothing reads at run time are kept so
// that the record says everything about the application in one place.

#include "config/semver.h"
#include "config/window_spec.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct PackageSettings {
    std::string product_name;
    std::string version;
};

enum class WebViewInstallMode {
    DownloadBootstrapper,
    EmbedBootstrapper,
    OfflineInstaller,
    FixedRuntime,
    Skip
};

struct PackagingSettings {
    std::string identifier;
    std::vector<std::string> icon_files;
    WebViewInstallMode webview_install_mode { WebViewInstallMode::DownloadBootstrapper };
    bool webview_install_silent { true };
};

struct SecuritySettings {
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_content_security_policy;
    bool disable_csp_rewriting { false };
    bool freeze_prototype { false };
    std::vector<std::string> remote_domain_access;
    bool plain_http_scheme { false };
};

struct PageLocationSettings {
    std::string dev_path;
    std::string dist_dir;
    bool global_page_api { false };
};

struct AllowListSettings {
    // Every built-in service is present whatever its switch says.
    static constexpr int SERVICE_SWITCH_COUNT = 72;
    bool service_switches[SERVICE_SWITCH_COUNT] {};
    std::vector<std::string> file_access_paths;
    std::vector<std::string> local_file_scheme_paths;
    std::vector<std::string> http_addresses;
    std::vector<std::string> allowed_programs;
    std::optional<std::string> open_link_pattern;
};

enum class CommunicationPattern { Brownfield, Isolation };

struct AppConfig {
    PackageSettings package;
    std::vector<WindowSpec> windows;
    PackagingSettings packaging;
    SecuritySettings security;
    PageLocationSettings page;
    AllowListSettings allow_list;
    CommunicationPattern pattern { CommunicationPattern::Brownfield };
    bool system_tray { false };
};

struct AppPackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
};

// The settings from which start-up builds the program-execution scope.
struct ProgramExecutionSettings {
    std::map<std::string, std::string> allowed_programs;
    std::optional<std::string> open_link_pattern;
};

AppConfig build_app_config();

// Throws VersionParseError when the configured version is not a semantic version.
AppPackageInfo build_package_info(AppConfig const&);

} // namespace kestrova
