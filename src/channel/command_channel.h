#pragma once

// The only path from page script to native code. The backend feeds it every text a page posts, on
// the event-loop thread, one at a time; the channel routes each to exactly one place.

#include "channel/app_window.h"
#include "channel/command_invocation.h"
#include "channel/invocation_key.h"
#include "channel/origin.h"
#include "scopes/scopes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrova {

namespace channel {

inline constexpr std::string_view PAGE_LOADED_COMMAND = "__initialized";
// The first message of each document that has the key: it declares the id that the document stamps
// on its messages.
inline constexpr std::string_view DOCUMENT_DECLARATION_COMMAND = "__document";

// The two standard-error lines of the key check. Neither shows a key.
inline constexpr std::string_view MISSING_KEY_LINE
    = "Dropped a page message: it arrived without the invocation key.\n";
inline constexpr std::string_view WRONG_KEY_LINE
    = "Dropped a page message: it carried a wrong invocation key.\n";

// A window that repeats the key check's faults gets this many lines a second, then one that counts
// the lines left out.
inline constexpr int KEY_CHECK_LINES_PER_SECOND = 4;

std::string left_out_line(std::string_view label, std::uint64_t count);

} // namespace channel

enum class WindowMouseEvent { Move, LeftButtonDown };

// Where routed calls go. An empty function takes the default noted beside it.
struct ChannelReceivers {
    // The window layer's mouse texts. Default: nothing, which is right for decorated windows; an
    // undecorated resizable window would hit-test its border here.
    std::function<void(AppWindow&, WindowMouseEvent)> window_mouse;
    // The page-loaded notice, with the address the page reports. Default: none registered.
    std::function<void(AppWindow&, std::string const& url)> page_loaded;
    // Calls that carry the module field. Default: reject_disabled_module.
    std::function<void(std::string const& module, CommandInvocation)> built_in_services;
    // The program's own commands (the CommandDispatcher). Default: left unanswered.
    std::function<void(CommandInvocation)> program_commands;
};

// The answer while no built-in service is enabled.
void reject_disabled_module(std::string const& module, CommandInvocation invocation);

// The rejection text for a module that is not enabled.
std::string disabled_module_rejection(std::string_view module);

class CommandChannel {
public:
    // `remote_scope` must outlive the channel. `error_stream` gets the key-check lines (std::cerr in
    // the program).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Runs a task on the event-loop thread once the delay has passed: the line that counts what was
    // left out is written when the window's second ends. Without one it waits for the window's next
    // fault.
    using Later = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    CommandChannel(InvocationKey key, RemoteScope const& remote_scope, ChannelReceivers receivers,
        std::ostream& error_stream, Clock clock = std::chrono::steady_clock::now, Later later = {});

    // One posted text from `window`'s page. Page input of any kind makes it throw nothing; only a
    // receiver's own failure or exhausted memory could.
    // `reply`, when the page posted the text expecting one, is the way back to it.
    void receive(std::shared_ptr<AppWindow> const& window, std::string_view text,
        std::shared_ptr<PageReply> reply = {});

private:
    struct LineBudget {
        std::chrono::steady_clock::time_point second_began;
        int written { 0 };
        std::uint64_t left_out { 0 };
        bool count_due { false };
    };

    // Writes a key-check line unless the window has had its share of this second.
    void key_check_line(AppWindow const& window, std::string_view line);
    // Writes what the window's second left out, and begins a new one.
    void end_second(std::string const& label, LineBudget& budget);

    InvocationKey m_key;
    RemoteScope const& m_remote_scope;
    ChannelReceivers m_receivers;
    std::ostream& m_error_stream;
    Clock m_clock;
    Later m_later;
    std::map<std::string, LineBudget, std::less<>> m_line_budgets;
};

} // namespace kestrova
