/*
 * Starts the program: it records the process start, sets up the guards, builds the application
 * context from the built configuration and embedded assets, and runs it on the GTK platform, so
 * that anything run hands back or throws ends the process through fatal_stop.
 */
#include "assets/embedded_page.h"
#include "base/crash_guards.h"
#include "base/fatal.h"
#include "base/process.h"
#include "commands/command_dispatcher.h"
#include "config/app_context.h"
#include "platform/gtk/gtk_platform.h"
#include "shell/shell.h"

#include <exception>
#include <iostream>

namespace kestrova {

AppContext build_app_context();

[[noreturn]] void run_application()
{
    AppBuilder builder(platform::make_gtk_platform);
    builder.set_command_handler(CommandDispatcher(std::cout));
    // Whatever run hands back is treated as an error and stops the process, so run_application
    // does not return.
    auto error = builder.run(build_app_context());
    fatal_stop({ "src/main", 14, 10 }, "error while running the Kestrova application: " + error.to_string());
}

AppContext build_app_context()
{
    // The configuration is built first and shared, because build_package_info below reads it
    // through the same pointer.
    auto config = std::make_shared<AppConfig const>(build_app_config());
    auto assets = std::make_shared<assets::EmbeddedAssetTable const>(assets::embedded_asset_table());
    return AppContext {
        .config = config,
        .package_info = build_package_info(*config),
        .assets = std::move(assets),
        .default_window_icon = assets::default_window_icon(),
        .program_execution = {},
    };
}

} // namespace kestrova

int main(int argc, char** argv)
{
    kestrova::process::record_start(argc, argv);
    kestrova::process::keep_freed_memory();
    kestrova::install_stack_overflow_guard();
    try {
        kestrova::run_application();
    } catch (std::exception const& error) {
        kestrova::fatal_stop(kestrova::SourceLocation::here(), error.what());
    }
}
