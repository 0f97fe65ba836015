#include "fake_platform.h"
#include "shell/file_drags.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// A drop hands files to the application's pages alone: on a window showing a page elsewhere it adds
// nothing to the scope and tells nobody.
TEST(FileDrags, OnlyADropOnTheApplicationsPageWidensTheScope)
{
    auto const dropped = std::filesystem::temp_directory_path();
    for (auto const& [url, taken] : { std::pair { "kestrova://localhost/", true },
             std::pair { "http://127.0.0.1:8000/x.html", false } }) {
        testing::FakePlatform platform;
        Scopes scopes;
        BridgeRunNames names { "entry" };
        FileDrags drags(scopes, names);
        auto window = std::make_shared<ShellWindow>("main", platform, ShellWindow::Handlers {}, true);
        auto native = std::make_unique<testing::FakeNativeWindow>(&platform.native_calls);
        native->url = url;
        window->attach(std::move(native));
        window->on_document_committed();

        drags.entered(*window, { dropped });
        drags.dropped(*window, { dropped });
        EXPECT_EQ(scopes.file_access.is_allowed(dropped), taken) << url;
        EXPECT_EQ(scopes.local_file_scheme.is_allowed(dropped), taken) << url;
        EXPECT_EQ(platform.native_calls.size(), taken ? 2u : 0u) << url;
    }
}

} // namespace
} // namespace kestrova
