/*
 * Checks is_local_file_address against a table of addresses: only a file address whose authority
 * is empty or exactly localhost, in any letter case, and that has a path is expected to count as
 * local.
 */
#include "text/file_uri.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalFileAddress, OnlyAFileAddressOnThisMachineNamesALocalFile)
{
    struct Case {
        char const* address;
        bool local;
    };
    // Hosts other than localhost, an IP address, a port, user info, a percent-encoded name, an
    // authority with no path, a relative path, another scheme or no scheme must all be rejected.
    Case const cases[] = {
        { "file:///etc/hostname", true },
        { "file://localhost/etc/hostname", true },
        { "FILE://LocalHost/etc/hostname", true },
        { "file:/etc/hostname", true },
        { "file:///", true },
        { "file://fileserver.example.com/etc/hostname", false },
        { "file://localhost.example.com/etc/hostname", false },
        { "file://127.0.0.1/etc/hostname", false },
        { "file://localhost:80/etc/hostname", false },
        { "file://user@localhost/etc/hostname", false },
        { "file://local%68ost/etc/hostname", false },
        { "file://localhost", false },
        { "file://fileserver", false },
        { "file:etc/hostname", false },
        { "http://localhost/etc/hostname", false },
        { "files:///etc/hostname", false },
        { "/etc/hostname", false },
        { "", false },
    };
    for (auto const& [address, local] : cases)
        EXPECT_EQ(kestrova::text::is_local_file_address(address), local) << address;
}

} // namespace
