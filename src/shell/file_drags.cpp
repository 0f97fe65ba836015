/*
 * Reports files dragged over a window to its page as events, and on a drop first widens the scopes
 * to the dropped paths.
 */
#include "shell/file_drags.h"

#include "services/event_service.h"

namespace kestrova {

namespace {

nlohmann::ordered_json path_list(std::vector<std::filesystem::path> const& paths)
{
    // A drag with no paths still sends an empty JSON array, not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto const& path : paths)
        list.push_back(path.string());
    return list;
}

void deliver(ShellWindow& window, BridgeRunNames const& names, std::string_view event,
    nlohmann::ordered_json const& payload)
{
    // The script is built from the shared bridge names, the event and the window's label, and runs
    // only in the window's application page.
    window.run_in_app_page(
        services::event_delivery_script(names, event, window.label(), payload), std::nullopt);
}

} // namespace

void FileDrags::entered(ShellWindow& window, std::vector<std::filesystem::path> const& paths) const
{
    deliver(window, m_names, services::FILE_DROP_HOVER_EVENT, path_list(paths));
}

void FileDrags::left(ShellWindow& window) const
{
    // A drag that leaves the window carries a null payload.
    deliver(window, m_names, services::FILE_DROP_CANCELLED_EVENT, nullptr);
}

void FileDrags::dropped(ShellWindow& window, std::vector<std::filesystem::path> const& paths) const
{
    // A page elsewhere would get to read what the application's pages may.
    if (!window.shows_app_document())
        return;
    for (auto const& path : paths) {
        std::error_code error;
        // If the check fails, for example because the path is gone, folder stays false and the
        // path is allowed as a file.
        bool folder = std::filesystem::is_directory(path, error);
        m_scopes.allow_users_choice(path, folder ? PathKind::Folder : PathKind::File);
    }
    deliver(window, m_names, services::FILE_DROP_EVENT, path_list(paths));
}

} // namespace kestrova
