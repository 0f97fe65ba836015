#pragma once

#include "bridge/bridge_script.h"
#include "scopes/scopes.h"
#include "shell/shell_window.h"

#include <filesystem>
#include <vector>

namespace kestrova {

// Files dragged over a window, reported to its page as window events. Event-loop thread only.
class FileDrags {
public:
    FileDrags(Scopes& scopes, BridgeRunNames const& names)
        : m_scopes(scopes)
        , m_names(names)
    { }

    void entered(ShellWindow& window, std::vector<std::filesystem::path> const& paths) const;
    void left(ShellWindow& window) const;
    // What is dropped becomes the page's before the page hears of it. A drag that only passes over
    // widens nothing, and neither does a drop on a document outside the application origin.
    void dropped(ShellWindow& window, std::vector<std::filesystem::path> const& paths) const;

private:
    Scopes& m_scopes;
    BridgeRunNames const& m_names;
};

} // namespace kestrova
