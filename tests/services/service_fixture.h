/*
 * A gtest fixture that runs the built-in services over a fake platform, whose host callbacks
 * record into members the tests then inspect. send wraps a message in a CommandInvocation carrying
 * a callback id and an error id derived from the call's number. settle drains the fake platform's
 * worker and posted tasks. answer then scans the scripts the window received for either id and
 * parses the argument passed to the callback. ask chains these three steps, and AnswerKind::None
 * means no script matched.
 */
#pragma once

#include "channel/command_invocation.h"
#include "fake_app_window.h"
#include "fake_platform.h"
#include "services/built_in_services.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrova::testing {

using Json = nlohmann::ordered_json;

// The enumerator order must match the KINDS table in operator<<, which is indexed by the enum's
// value.
enum class AnswerKind { None, Reply, Rejection };

struct Answer {
    AnswerKind kind { AnswerKind::None };
    Json value;
};

inline std::ostream& operator<<(std::ostream& out, Answer const& answer)
{
    static constexpr char const* KINDS[] = { "no answer", "reply", "rejection" };
    // Lets gtest print an Answer, for example "rejection \"msg\"", when EXPECT_EQ fails.
    return out << KINDS[static_cast<int>(answer.kind)] << " " << answer.value.dump();
}

// The services over the fake platform, with one window "main" whose native half records what it is
// asked. Calls are sent as the bridge script sends them; answers are read back from the reply
// scripts the invocation hands the window.
class ServiceTest : public ::testing::Test {
protected:
    // The lambdas capture this, and the host refers to m_platform and m_scopes. m_services is
    // declared after all of these members, so they are constructed before it.
    ServiceTest()
        : m_services(services::ServiceHost {
            .platform = m_platform,
            .scopes = m_scopes,
            .app = { "Kestrova", "1.0.0", "2.0.1", "com.kestrova.app" },
            .event_names = { "entry-0b1c" },
            .native_window = [this](std::string const& label) -> platform::NativeWindow* {
                // A window is only found under the label "main" while m_native_alive is true, so a
                // test clears that flag to act as if the window were gone.
                return label == "main" && m_native_alive ? &m_native : nullptr;
            },
            .app_window = [this](std::string const& label) -> AppWindow* {
                return label == "main" && m_native_alive ? m_window.get() : nullptr;
            },
            .evaluate_in_app_windows =
                [this](std::string const& script, std::optional<std::string> const& only_label) {
                    // Each broadcast is stored at the same index as its target, so the two vectors
                    // stay paired.
                    m_broadcasts.push_back(script);
                    m_broadcast_targets.push_back(only_label);
                },
            .create_window = [this](WindowSpec const& spec) -> std::optional<std::string> {
                m_created_windows.push_back(spec);
                // The spec is recorded, and the result is whatever a test has put in
                // m_create_window_error.
                return m_create_window_error;
            },
            .exit_process = [this](int code) { m_exit_code = code; },
            .relaunch_process = [this] { m_relaunched = true; },
        })
    { }

    // Sends one call and returns its number, for answer().
    int send(std::string const& module, Json message)
    {
        // Numbers start at 0 and grow by one per call, so the first call uses ids 1000 and 1001.
        auto const number = m_sent++;
        m_services(module,
            CommandInvocation(m_window, "kestrova:service", Json { { "message", std::move(message) } },
                callback_id(number), error_id(number)));
        return number;
    }

    // Runs the worker tasks and the loop's tasks until neither has more.
    void settle()
    {
        // Running one queue can feed the other, so the loop repeats until both are empty at the
        // same time.
        while (!m_platform.worker_tasks.empty() || !m_platform.posted.empty()) {
            m_platform.run_worker_tasks();
            m_platform.run_posted();
        }
    }

    Answer answer(int number) const
    {
        // Every script is scanned, and the first one that names either id of this call decides the
        // kind.
        for (auto const& script : m_window->scripts()) {
            for (auto [id, kind] : { std::pair { callback_id(number), AnswerKind::Reply },
                     std::pair { error_id(number), AnswerKind::Rejection } }) {
                // The closing quote in the marker, as in window["_1000"], keeps id 100 from
                // matching inside a longer id such as 1000.
                auto const marker = "window[\"_" + std::to_string(id) + "\"]";
                if (script.find(marker) == std::string::npos)
                    continue;
                // 10 is the length of "{callback(". The argument lies between it and the last
                // ");}else{" in the script.
                auto const start = script.find("{callback(") + 10;
                auto const end = script.rfind(");}else{");
                return { kind, Json::parse(argument_text(script.substr(start, end - start))) };
            }
        }
        return {};
    }

    // The JSON text of a reply script's argument, which a long object or array comes as a string
    // literal for JSON.parse.
    static std::string argument_text(std::string argument)
    {
        constexpr std::string_view prefix = "JSON.parse('";
        // Short values arrive as JSON text already and are returned untouched.
        if (!argument.starts_with(prefix))
            return argument;
        std::string text;
        text.reserve(argument.size());
        for (std::size_t index = prefix.size(); index + 2 < argument.size(); ++index) {
            if (argument[index] == '\\')
                ++index;
            text += argument[index];
        }
        return text;
    }

    Answer ask(std::string const& module, Json message)
    {
        auto const number = send(module, std::move(message));
        settle();
        return answer(number);
    }

    // A reply holds any JSON value, while a rejection's value is always a JSON string.
    static Answer reply(Json value) { return { AnswerKind::Reply, std::move(value) }; }
    static Answer rejection(std::string text) { return { AnswerKind::Rejection, std::move(text) }; }

    // The scripts other than answers that reached the calling page.
    std::vector<std::string> page_scripts() const
    {
        std::vector<std::string> scripts;
        for (auto const& script : m_window->scripts()) {
            if (script.find("var callback=window[") == std::string::npos)
                scripts.push_back(script);
        }
        return scripts;
    }

    // Callback ids are even and error ids odd, two per call number, so no two calls ever share an
    // id.
    static std::uint64_t callback_id(int number) { return 1000 + 2 * static_cast<std::uint64_t>(number); }
    static std::uint64_t error_id(int number) { return 1001 + 2 * static_cast<std::uint64_t>(number); }

    FakePlatform m_platform;
    Scopes m_scopes;
    std::vector<std::string> m_native_calls;
    // m_native_calls is declared first, so the pointer given to the fake window refers to a vector
    // that is already built.
    FakeNativeWindow m_native { &m_native_calls };
    bool m_native_alive { true };
    // Shared with every invocation, which is how the answer scripts end up in it.
    std::shared_ptr<FakeAppWindow> m_window = std::make_shared<FakeAppWindow>();
    std::vector<std::string> m_broadcasts;
    // The one window each broadcast was for, if it named one.
    std::vector<std::optional<std::string>> m_broadcast_targets;
    std::vector<WindowSpec> m_created_windows;
    std::optional<std::string> m_create_window_error;
    std::optional<int> m_exit_code;
    bool m_relaunched { false };
    services::BuiltInServices m_services;
    // The next call number, advanced by send.
    int m_sent { 0 };
};

inline bool operator==(Answer const& left, Answer const& right)
{
    // Equal only when both the kind and the JSON value match.
    return left.kind == right.kind && left.value == right.value;
}

} // namespace kestrova::testing
