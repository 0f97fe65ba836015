#pragma once

#include "base/icon.h"
#include "config/app_config.h"

#include <memory>

namespace kestrova::assets {
class EmbeddedAssetTable;
}

namespace kestrova {

// Everything compiled into the program that start-up hands to the shell.
struct AppContext {
    std::shared_ptr<AppConfig const> config;
    AppPackageInfo package_info;
    std::shared_ptr<assets::EmbeddedAssetTable const> assets;
    Icon default_window_icon;
    ProgramExecutionSettings program_execution;
};

} // namespace kestrova
