/*
 * Serves message boxes with three sets of buttons, and file choosers for opening and saving.
 * Arguments are checked and bounded on the worker. The window work is then posted to the loop,
 * where the calling window is looked up by its label. The dialog's callback answers the held
 * invocation when the user closes the dialog, so no thread waits for it. Files picked in a chooser
 * are added to both path scopes on a worker before the reply goes out, so the page can use every
 * path it is given.
 */
#include "config/window_range.h"
#include "services/modules.h"

#include <filesystem>
#include <memory>

namespace kestrova::services {

namespace {

namespace fs = std::filesystem;
using platform::FileChooserMode;
using platform::FileChooserOptions;
using platform::MessageBoxButtons;
using platform::MessageBoxKind;
using platform::MessageBoxOptions;

platform::NativeWindow& calling_window(ServiceHost& host, CommandInvocation const& invocation)
{
    // The window may have closed between the call and the loop task; then the call fails with a
    // ServiceError.
    auto* native = host.native_window(invocation.window().label());
    if (!native)
        throw ServiceError("window `" + invocation.window().label() + "` is gone");
    return *native;
}

// The title goes to the window system as a dialog window's title.
std::optional<std::string> dialog_title(Arguments const& arguments)
{
    auto title = arguments.optional_string("title");
    // An absent title passes unchecked and lets the caller fall back to the application's name.
    if (title) {
        if (auto problem = window_title_problem(*title))
            arguments.fail("title", *problem);
    }
    return title;
}

// GTK lays out a box's whole text on the loop, in time that grows faster than the text: 600,000
// words held it for 15 s. The box shows the text's start, which is what a person reads anyway.
constexpr std::size_t MAX_BOX_MESSAGE_CHARACTERS = 3000;

// The message cut after MAX_BOX_MESSAGE_CHARACTERS code points, with an ellipsis in place of the rest.
std::string box_message(std::string message)
{
    std::size_t characters = 0;
    // Characters are counted at their first byte, so a cut never splits a character. With 3001
    // ASCII characters, index 3000 finds characters equal to 3000, keeps 3000 bytes and adds the
    // ellipsis; a text of exactly 3000 characters is kept whole.
    for (std::size_t index = 0; index < message.size(); ++index) {
        // Every byte but a continuation byte starts a character.
        if ((static_cast<unsigned char>(message[index]) & 0xC0) == 0x80)
            continue;
        if (characters++ == MAX_BOX_MESSAGE_CHARACTERS) {
            message.resize(index);
            message += "…";
            break;
        }
    }
    return message;
}

MessageBoxKind box_kind(Arguments const& arguments)
{
    auto kind = arguments.optional_string("kind");
    // A missing kind shows an information box.
    if (!kind || *kind == "info")
        return MessageBoxKind::Info;
    if (*kind == "warning")
        return MessageBoxKind::Warning;
    if (*kind == "error")
        return MessageBoxKind::Error;
    arguments.fail("kind", "unknown variant `" + *kind + "`, expected one of `info`, `warning`, `error`");
}

void show_box(ServiceCall& call, MessageBoxButtons buttons)
{
    MessageBoxOptions options;
    options.message = box_message(call.arguments.c_string("message"));
    options.title = dialog_title(call.arguments).value_or(call.host().app.name);
    options.kind = box_kind(call.arguments);
    options.buttons = buttons;
    // The options are fully built on the worker; only the showing happens on the loop.
    post_to_loop(call.state, std::move(call.invocation),
        [options = std::move(options)](ServiceState& state, CommandInvocation& invocation) {
            auto& window = calling_window(state.host, invocation);
            // The box answers the call itself when it closes; no thread waits for it.
            auto held = std::make_shared<CommandInvocation>(std::move(invocation));
            // Only the button set is captured: an Ok box answers null, while the others answer
            // whether the user accepted.
            window.show_message_box(options, [held, buttons = options.buttons](bool accepted) {
                try {
                    if (buttons == MessageBoxButtons::Ok)
                        std::move(*held).sendReply(nullptr);
                    else
                        std::move(*held).sendReply(accepted);
                } catch (...) {
                    // The callback runs from the window system, outside the task that took the
                    // call, so a failure while answering becomes a rejection here.
                    reject_pending(*held, std::current_exception());
                }
            });
        });
}

// GTK sizes a chooser's list of filters in time that grows faster than the list, on the loop (2,000
// filters held it for a second, 20,000 for minutes), and tests every file it lists against every
// pattern of the chosen filter.
constexpr std::size_t MAX_CHOOSER_FILTERS = 100;
constexpr std::size_t MAX_FILTER_EXTENSIONS = 100;
constexpr std::size_t MAX_FILTER_NAME_BYTES = 1024;
// A longer extension matches no file: a file name holds at most 255 bytes.
constexpr std::size_t MAX_EXTENSION_BYTES = 255;

std::string more_than(std::size_t count, std::string_view what, std::size_t bound, std::string_view taker)
{
    // more_than(150, "filters", 100, "a chooser") gives "150 filters, more than the 100 a chooser
    // takes".
    return std::to_string(count) + " " + std::string(what) + ", more than the " + std::to_string(bound) + " "
        + std::string(taker) + " takes";
}

std::vector<platform::FileFilter> chooser_filters(Arguments const& options)
{
    std::vector<platform::FileFilter> filters;
    auto const* list = options.find("filters");
    // Without "filters" the chooser shows every file.
    if (!list)
        return filters;
    if (!list->is_array())
        options.fail_type("filters", *list, "a sequence");
    // The count is checked before any entry is read, so an oversized list is not walked.
    if (list->size() > MAX_CHOOSER_FILTERS)
        options.fail("filters", more_than(list->size(), "filters", MAX_CHOOSER_FILTERS, "a chooser"));
    for (std::size_t index = 0; index < list->size(); ++index) {
        auto const key = "filters[" + std::to_string(index) + "]";
        auto const& entry = (*list)[index];
        if (!entry.is_object())
            options.fail_type(key, entry, "a map");
        // Each entry is read with its own place as a prefix, "options.filters[2]." for the third
        // entry.
        Arguments const filter(entry, options.command(), "options." + key + ".");
        platform::FileFilter result;
        result.name = filter.c_string("name");
        if (result.name.size() > MAX_FILTER_NAME_BYTES)
            filter.fail(
                "name", more_than(result.name.size(), "bytes", MAX_FILTER_NAME_BYTES, "a filter's name"));
        // Each filter needs an "extensions" list, which may be empty; only the count and each item
        // are checked.
        auto const& extensions = filter.required("extensions");
        if (!extensions.is_array())
            filter.fail_type("extensions", extensions, "a sequence");
        if (extensions.size() > MAX_FILTER_EXTENSIONS)
            filter.fail(
                "extensions", more_than(extensions.size(), "extensions", MAX_FILTER_EXTENSIONS, "a filter"));
        for (auto const& extension : extensions) {
            if (!extension.is_string())
                filter.fail_type("extensions", extension, "a string");
            auto const& text = extension.get_ref<std::string const&>();
            if (text.find('\0') != std::string::npos)
                filter.fail("extensions", "the text holds U+0000, where the system would cut it");
            if (text.size() > MAX_EXTENSION_BYTES)
                filter.fail("extensions",
                    "an extension of " + std::to_string(text.size()) + " bytes, more than the "
                        + std::to_string(MAX_EXTENSION_BYTES) + " a file name holds");
            // The extensions are kept as given, with no dot removed and no case changed.
            result.extensions.push_back(text);
        }
        filters.push_back(std::move(result));
    }
    return filters;
}

// Without a title of the page's, a chooser is titled like a message box, with the application's name.
FileChooserOptions chooser_options(
    Arguments const& arguments, FileChooserMode mode, std::string const& app_name)
{
    FileChooserOptions chooser;
    chooser.mode = mode;
    // The title is set before the options are read, so a call without options still gets the
    // application's name.
    chooser.title = app_name;
    auto const options = arguments.optional_object("options");
    if (!options)
        return chooser;
    chooser.title = dialog_title(*options).value_or(app_name);
    if (auto path = options->optional_c_string("defaultPath"))
        chooser.default_path = fs::path(*path);
    // Folder choice and multiple choice are read only for opening; a save chooser keeps what
    // FileChooserOptions starts with.
    if (mode == FileChooserMode::Open) {
        chooser.directory = options->optional_boolean("directory", false);
        chooser.multiple = options->optional_boolean("multiple", false);
    }
    chooser.filters = chooser_filters(*options);
    return chooser;
}

void widen_scopes(Scopes& scopes, std::vector<fs::path> const& picked, bool directories)
{
    // directories selects PathKind::Folder, which grants each chosen folder together with its
    // direct entries.
    for (auto const& path : picked)
        scopes.allow_users_choice(path, directories ? PathKind::Folder : PathKind::File);
}

Json picked_answer(std::vector<fs::path> const& picked, bool multiple)
{
    // An empty choice, as when the user cancels, answers null. For a single choice the answer is
    // one string; with multiple set it is an array, even of one path.
    if (picked.empty())
        return nullptr;
    if (!multiple)
        return picked.front().string();
    Json list = Json::array();
    for (auto const& path : picked)
        list.push_back(path.string());
    return list;
}

void show_chooser(ServiceCall& call, FileChooserMode mode)
{
    auto options = chooser_options(call.arguments, mode, call.host().app.name);
    post_to_loop(call.state, std::move(call.invocation),
        [options = std::move(options)](ServiceState& state, CommandInvocation& invocation) {
            auto& window = calling_window(state.host, invocation);
            auto held = std::make_shared<CommandInvocation>(std::move(invocation));
            // The owning pointer keeps the state alive for the worker task after this loop task
            // has returned.
            auto handle = state.shared_from_this();
            window.show_file_chooser(options,
                [handle, held, directory = options.directory, multiple = options.multiple](
                    std::vector<fs::path> picked) {
                    // Widening resolves paths on disk, which is no work for the loop.
                    try {
                        on_worker(handle, std::move(*held),
                            [picked = std::move(picked), directory, multiple](
                                ServiceState& state, CommandInvocation& invocation) {
                                // The scopes are widened before the reply, so the paths are
                                // already allowed when the page receives them.
                                widen_scopes(state.host.scopes, picked, directory);
                                std::move(invocation).sendReply(picked_answer(picked, multiple));
                            });
                    } catch (...) {
                        // If handing the answer over to a worker throws, the held invocation is
                        // rejected instead.
                        reject_pending(*held, std::current_exception());
                    }
                });
        });
}

} // namespace

void run_dialog_service(ServiceCall& call)
{
    auto const& command = call.command;
    // Each command picks the dialog and its buttons or mode; any other command is refused as
    // unknown.
    if (command == "messageDialog")
        show_box(call, MessageBoxButtons::Ok);
    else if (command == "confirmDialog")
        show_box(call, MessageBoxButtons::OkCancel);
    else if (command == "askDialog")
        show_box(call, MessageBoxButtons::YesNo);
    else if (command == "openDialog")
        show_chooser(call, FileChooserMode::Open);
    else if (command == "saveDialog")
        show_chooser(call, FileChooserMode::Save);
    else
        throw ServiceError(unknown_command_rejection(call.module, command));
}

} // namespace kestrova::services
