/*
 * Checks the OS facts service: kernel version and arch, the mapping of machine names to arch
 * names, the temporary folder taken from TMPDIR, and locale tags from POSIX locale names and the
 * locale variables. ScopedEnvironment lets tests set or unset variables and puts back the
 * process's own values when it goes out of scope. value_or_error turns an error result into a
 * string so that results compare as plain strings.
 */
#include "services/os_facts.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sys/utsname.h>

namespace kestrova::services {
namespace {

// Sets variables for one test and puts back what the process had.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

    ~ScopedEnvironment()
    {
        // m_saved holds each name's value from before its first change; a name that was unset then
        // is unset again.
        for (auto const& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    void set(std::string const& name, std::optional<std::string> const& value)
    {
        // Only the first change records the old value, so setting a name several times still
        // restores what the process had before the test.
        if (!m_saved.contains(name)) {
            char const* old = std::getenv(name.c_str());
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

utsname kernel_names()
{
    utsname names {};
    // A failed uname is reported but the zeroed struct is still returned, so the comparisons below
    // fail visibly instead of reading garbage.
    EXPECT_EQ(::uname(&names), 0);
    return names;
}

std::string value_or_error(std::variant<std::string, OsError> const& result)
{
    // The error message is prefixed so that a failure shows up in the comparison output as text
    // instead of a crash in std::get.
    if (auto const* error = std::get_if<OsError>(&result))
        return "error: " + error->message;
    return std::get<std::string>(result);
}

TEST(OsFacts, VersionAndArchComeFromTheKernel)
{
    auto const names = kernel_names();
    EXPECT_EQ(value_or_error(os_version()), names.release);
    EXPECT_EQ(value_or_error(os_arch()), arch_name(names.machine));
}

TEST(OsFacts, MachineNamesMapToTheUsualArchNames)
{
    struct Case {
        std::string machine;
        std::string arch;
    };
    // Known aliases collapse onto one name; unknown or near-miss names such as "i86" and "x86_65"
    // come back unchanged.
    Case const cases[] = {
        { "x86_64", "x86_64" },
        { "amd64", "x86_64" },
        { "i386", "x86" },
        { "i686", "x86" },
        { "aarch64", "aarch64" },
        { "arm64", "aarch64" },
        { "armv7l", "arm" },
        { "armv6l", "arm" },
        { "armv8l", "arm" },
        { "ppc64le", "powerpc64" },
        { "ppc64", "powerpc64" },
        { "ppc", "powerpc" },
        { "riscv64", "riscv64" },
        { "s390x", "s390x" },
        { "loongarch64", "loongarch64" },
        { "mips64", "mips64" },
        { "i86", "i86" },
        { "x86_65", "x86_65" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(arch_name(test.machine), test.arch) << test.machine;
}

TEST(OsFacts, TempdirIsAnAbsoluteTmpdirElseTmp)
{
    struct Case {
        std::optional<std::string> tmpdir;
        std::string tempdir;
    };
    // An unset, empty or relative TMPDIR falls back to /tmp; an absolute one is kept, with doubled
    // and trailing slashes removed.
    Case const cases[] = {
        { std::nullopt, "/tmp" },
        { "", "/tmp" },
        { "scratch/tmp", "/tmp" },
        { "/var/tmp", "/var/tmp" },
        { "/run/user/1000//tmp/", "/run/user/1000/tmp" },
    };
    ScopedEnvironment environment;
    for (auto const& test : cases) {
        environment.set("TMPDIR", test.tmpdir);
        EXPECT_EQ(os_tempdir(), test.tempdir) << test.tmpdir.value_or("<unset>");
    }
}

TEST(OsFacts, LocaleTagsOfPosixLocaleNames)
{
    struct Case {
        std::string posix_locale;
        std::optional<std::string> tag;
    };
    // The codeset after "." is dropped and case is normalised; @latin and @cyrillic become script
    // subtags, @valencia a variant, @euro is dropped. C, POSIX and malformed names give no tag.
    Case const cases[] = {
        { "en_US.UTF-8", "en-US" },
        { "en_US", "en-US" },
        { "de", "de" },
        { "fr_CA.utf8", "fr-CA" },
        { "zh_TW.Big5", "zh-TW" },
        { "ast_ES.UTF-8", "ast-ES" },
        { "es_419.UTF-8", "es-419" },
        { "EN_gb", "en-GB" },
        { "de_DE@euro", "de-DE" },
        { "sr_RS.UTF-8@latin", "sr-Latn-RS" },
        { "uz_UZ@cyrillic", "uz-Cyrl-UZ" },
        { "ca_ES.UTF-8@valencia", "ca-ES-valencia" },
        { "C", std::nullopt },
        { "C.UTF-8", std::nullopt },
        { "C.utf8", std::nullopt },
        { "POSIX", std::nullopt },
        { "", std::nullopt },
        { "e", std::nullopt },
        { "english", std::nullopt },
        { "en_USA", std::nullopt },
        { "en_1", std::nullopt },
        { "en-US", std::nullopt },
        { "en_US:fr_FR", std::nullopt },
        { "/usr/lib/locale/en_US", std::nullopt },
    };
    for (auto const& test : cases)
        EXPECT_EQ(locale_tag(test.posix_locale), test.tag) << test.posix_locale;
}

TEST(OsFacts, TheFirstSetLocaleVariableDecides)
{
    struct Case {
        std::optional<std::string> lc_all;
        std::optional<std::string> lc_messages;
        std::optional<std::string> lang;
        std::optional<std::string> locale;
    };
    Case const cases[] = {
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { std::nullopt, std::nullopt, "de_AT.UTF-8", "de-AT" },
        { std::nullopt, "pt_BR.UTF-8", "de_AT.UTF-8", "pt-BR" },
        { "nl_BE.UTF-8", "pt_BR.UTF-8", "de_AT.UTF-8", "nl-BE" },
        { "", "", "de_AT.UTF-8", "de-AT" },
        // The C library takes a set LC_ALL whatever the others say, so "C" there hides LANG.
        { "C", std::nullopt, "de_AT.UTF-8", std::nullopt },
        { std::nullopt, "POSIX", "de_AT.UTF-8", std::nullopt },
    };
    ScopedEnvironment environment;
    for (auto const& test : cases) {
        // The pure function is checked first, then the same values are put into the process
        // environment and os_locale must agree with it.
        EXPECT_EQ(locale_from_environment(test.lc_all, test.lc_messages, test.lang), test.locale);
        environment.set("LC_ALL", test.lc_all);
        environment.set("LC_MESSAGES", test.lc_messages);
        environment.set("LANG", test.lang);
        EXPECT_EQ(os_locale(), test.locale);
    }
}

} // namespace
} // namespace kestrova::services
