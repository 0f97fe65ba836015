#pragma once

#include "channel/app_window.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::testing {

// Records what the channel and the commands ask of a window.
class FakeAppWindow final : public AppWindow {
public:
    explicit FakeAppWindow(std::string url = "kestrova://localhost/", std::string label = "main")
        : m_label(std::move(label))
        , m_url(std::move(url))
    { }

    std::string const& label() const override { return m_label; }
    std::string current_url() const override { return m_url; }
    void set_url(std::string url) { m_url = std::move(url); }
    std::uint64_t current_document() const override { return m_document; }
    // A reload or a navigation: the window shows a new document.
    void commit_new_document() { ++m_document; }

    bool hide() override { return record("hide"); }
    bool show() override { return record("show"); }
    bool focus() override { return record("focus"); }
    bool minimize() override { return record("minimize"); }
    bool unminimize() override { return record("unminimize"); }

    void evaluate_script(std::string script) override
    {
        std::scoped_lock lock(m_mutex);
        m_scripts.push_back(std::move(script));
    }

    // Runs the work at once, as on the loop's own thread.
    void run_on_loop(std::function<void()> work) override { work(); }

    std::vector<std::string> scripts() const
    {
        std::scoped_lock lock(m_mutex);
        return m_scripts;
    }

    // Which window operations report failure, as they would once the event loop has ended.
    std::vector<std::string> failing_operations;
    std::vector<std::string> operations;

private:
    bool record(std::string const& operation)
    {
        operations.push_back(operation);
        return std::find(failing_operations.begin(), failing_operations.end(), operation)
            == failing_operations.end();
    }

    std::string m_label;
    std::string m_url;
    std::uint64_t m_document { 1 };
    mutable std::mutex m_mutex;
    std::vector<std::string> m_scripts;
};

} // namespace kestrova::testing
