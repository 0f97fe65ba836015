/*
 * Reads the kernel's names through uname and a few variables from the environment, and turns them
 * into the names a page is told. kernel_names feeds os_version and os_arch, which hand back an
 * OsError instead of a value when uname fails. os_locale and os_tempdir pass the raw variables to
 * the pure rules locale_from_environment, locale_tag and temp_folder. Nothing is cached, so every
 * call reads afresh.
 */
#include "services/os_facts.h"

#include "base/process.h"
#include "services/path_rules.h"
#include "text/letters.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <sys/utsname.h>
#include <system_error>
#include <utility>

namespace kestrova::services {

namespace {

using process::environment_value;
using text::ascii_lower;
using text::ascii_upper;
using text::is_ascii_digit;
using text::is_ascii_letter;

// On failure the message carries errno's system text, taken in the same expression as the failed
// call.
std::variant<utsname, OsError> kernel_names()
{
    utsname names {};
    if (::uname(&names) != 0)
        return OsError { "uname failed: " + std::error_code(errno, std::system_category()).message() };
    return names;
}

// True for empty text, so a caller checks the length first, as locale_tag does.
template<typename Test> bool is_all(std::string_view text, Test test)
{
    for (char c : text) {
        if (!test(c))
            return false;
    }
    return true;
}

// The glibc modifiers that name a script. Of the rest only "valencia" is also a variant subtag;
// "euro" and its kind say nothing about the language and are dropped.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> SCRIPT_MODIFIERS = { {
    { "latin", "Latn" },
    { "cyrillic", "Cyrl" },
    { "devanagari", "Deva" },
} };

// Spellings of one machine mapped to one name: aarch64_be joins aarch64, and both ppc64 forms give
// powerpc64.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> MACHINE_ARCHES = { {
    { "amd64", "x86_64" },
    { "arm64", "aarch64" },
    { "aarch64_be", "aarch64" },
    { "ppc", "powerpc" },
    { "ppc64", "powerpc64" },
    { "ppc64le", "powerpc64" },
} };

} // namespace

std::variant<std::string, OsError> os_version()
{
    auto names = kernel_names();
    if (auto const* error = std::get_if<OsError>(&names))
        return *error;
    return std::string(std::get<utsname>(names).release);
}

std::variant<std::string, OsError> os_arch()
{
    auto names = kernel_names();
    if (auto const* error = std::get_if<OsError>(&names))
        return *error;
    return arch_name(std::get<utsname>(names).machine);
}

std::string os_tempdir()
{
    return temp_folder(environment_value("TMPDIR"));
}

std::optional<std::string> os_locale()
{
    return locale_from_environment(
        environment_value("LC_ALL"), environment_value("LC_MESSAGES"), environment_value("LANG"));
}

std::string arch_name(std::string_view machine)
{
    // The exact names are tried first, so "arm64" becomes "aarch64" before the "arm" prefix rule
    // below could turn it into "arm".
    for (auto [name, arch] : MACHINE_ARCHES) {
        if (machine == name)
            return std::string(arch);
    }
    // i386 to i686 and the like.
    if (machine.size() == 4 && machine[0] == 'i' && is_ascii_digit(machine[1]) && machine.substr(2) == "86")
        return "x86";
    // armv7l, armv6l, and armv8l for a 32-bit system on a 64-bit processor.
    if (machine.starts_with("arm"))
        return "arm";
    return std::string(machine);
}

// Example: "ca_ES.UTF-8@valencia" gives the modifier "valencia", then the name "ca_ES", language
// "ca" and territory "ES", and so "ca-ES-valencia".
std::optional<std::string> locale_tag(std::string_view posix_locale)
{
    auto name = posix_locale;
    std::string_view modifier;
    // The modifier is cut off before the codeset is looked for, since it comes after it: in
    // "de_DE.UTF-8@euro" the dot search sees only "de_DE.UTF-8".
    if (auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    if (name == "C" || name == "POSIX")
        return std::nullopt;

    auto language = name;
    std::optional<std::string_view> territory;
    if (auto underscore = name.find('_'); underscore != std::string_view::npos) {
        language = name.substr(0, underscore);
        territory = name.substr(underscore + 1);
    }
    // The language must be two or three letters, so "english" or "e1" gives nothing.
    if (language.size() < 2 || language.size() > 3 || !is_all(language, is_ascii_letter))
        return std::nullopt;
    // A territory is two letters or a three-digit region such as "419", so "es_419" gives
    // "es-419"; an empty territory after "_" gives nothing.
    if (territory && !(territory->size() == 2 && is_all(*territory, is_ascii_letter))
        && !(territory->size() == 3 && is_all(*territory, is_ascii_digit)))
        return std::nullopt;

    // The script goes between language and territory and "valencia" last, the subtag order of BCP
    // 47; any other modifier adds nothing.
    auto tag = ascii_lower(language);
    for (auto [word, script] : SCRIPT_MODIFIERS) {
        if (modifier == word)
            tag += "-" + std::string(script);
    }
    if (territory)
        tag += "-" + ascii_upper(*territory);
    if (modifier == "valencia")
        tag += "-valencia";
    return tag;
}

std::optional<std::string> locale_from_environment(std::optional<std::string> const& lc_all,
    std::optional<std::string> const& lc_messages, std::optional<std::string> const& lang)
{
    // An unset or empty variable is skipped, but the first one that is set decides even when it
    // names no language: LC_ALL="C" gives nothing without LANG being read.
    for (auto const* value : { &lc_all, &lc_messages, &lang }) {
        if (*value && !(*value)->empty())
            return locale_tag(**value);
    }
    return std::nullopt;
}

} // namespace kestrova::services
