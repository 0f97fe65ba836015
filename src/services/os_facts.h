#pragma once

// The facts the Os service tells a page about the machine it runs on. Those that read the kernel or
// the environment do so at each call; the rest are the pure rules behind them.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrova::services {

struct OsError {
    std::string message;
};

inline constexpr std::string_view OS_PLATFORM = "linux";
inline constexpr std::string_view OS_TYPE = "Linux";

// The kernel's release, as uname(2) gives it.
std::variant<std::string, OsError> os_version();
// The kernel's machine name, as arch_name maps it.
std::variant<std::string, OsError> os_arch();
// temp_folder of TMPDIR.
std::string os_tempdir();
// locale_from_environment of LC_ALL, LC_MESSAGES and LANG; nothing for the C locale.
std::optional<std::string> os_locale();

// The usual name of a machine that uname(2) names `machine`: "x86_64", "x86", "aarch64", "arm",
// "powerpc64" and so on. A name it does not know stays as it is.
std::string arch_name(std::string_view machine);

// The BCP 47 tag of a POSIX locale name (language[_territory][.codeset][@modifier]): "en_US.UTF-8"
// gives "en-US", "sr_RS@latin" gives "sr-Latn-RS". Nothing for "C", "POSIX" and their codeset forms,
// which name no language, nor for a name of any other form.
std::optional<std::string> locale_tag(std::string_view posix_locale);

// The locale the user reads messages in: the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty decides, as it does for the C library.
std::optional<std::string> locale_from_environment(std::optional<std::string> const& lc_all,
    std::optional<std::string> const& lc_messages, std::optional<std::string> const& lang);

} // namespace kestrova::services
