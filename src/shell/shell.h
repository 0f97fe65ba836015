#pragma once

#include "channel/command_invocation.h"
#include "channel/invocation_key.h"
#include "config/app_context.h"
#include "platform/platform.h"
#include "scopes/scopes.h"
#include "shell/shell_window.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kestrova {

// Why building the application failed: its kind and, where there is one, the system's error.
struct ShellError {
    std::string kind;
    std::string detail;

    std::string to_string() const { return detail.empty() ? kind : kind + ": " + detail; }
};

using PlatformFactory = std::function<std::unique_ptr<platform::Platform>()>;

// Checks a window label: letters and digits of any script, "-", "/", ":" and "_" only.
bool is_valid_window_label(std::string_view);

// What the web view starts with when the window names no arguments of its own.
inline constexpr char DEFAULT_BROWSER_ARGUMENTS[]
    = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// The address a window opens: a web address as it is, a path on the application origin.
std::string start_address(WindowUrl const&);

class Shell;

using CommandHandler = std::function<void(CommandInvocation)>;

class AppBuilder {
public:
    // Makes the run's invocation key; a failing random source stops the program.
    explicit AppBuilder(PlatformFactory);
    ~AppBuilder();
    AppBuilder(AppBuilder&&) noexcept;

    // Receives every page call that names a program command. The default does nothing.
    void set_command_handler(CommandHandler);

    // Builds the application from `context` and runs its event loop; the loop ends the process.
    // Returns only when building failed.
    ShellError run(AppContext context);

private:
    PlatformFactory m_platform_factory;
    std::unique_ptr<InvocationKey> m_invocation_key;
    CommandHandler m_command_handler;
};

} // namespace kestrova
