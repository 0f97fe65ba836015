#pragma once

#include "channel/app_window.h"
#include "channel/origin.h"

#include <algorithm>
#include <mutex>
#include <optional>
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
    bool shows_app_document() const override { return is_on_app_origin(m_url); }
    void set_url(std::string url) { m_url = std::move(url); }
    std::uint64_t current_document() const override { return m_document; }
    // A reload or a navigation: the window shows a new document, which has declared no id yet.
    void commit_new_document()
    {
        ++m_document;
        m_document_id.reset();
    }
    void declare_document(std::string_view id) override
    {
        if (!m_document_id)
            m_document_id = std::string(id);
    }
    std::uint64_t document_with_id(std::optional<std::string> const& id) const override
    {
        return id && m_document_id && *id == *m_document_id ? m_document : 0;
    }

    bool hide() override { return record("hide"); }
    bool show() override { return record("show"); }
    bool focus() override { return record("focus"); }
    bool minimize() override { return record("minimize"); }
    bool unminimize() override { return record("unminimize"); }

    // Keeps the scripts that the window would run, as the shell's window judges them.
    void run_in_app_page(std::string script, std::optional<std::uint64_t> document) override
    {
        if (!is_on_app_origin(m_url) || (document && *document != m_document))
            return;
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
    std::optional<std::string> m_document_id;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_scripts;
};

} // namespace kestrova::testing
