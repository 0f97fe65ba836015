#pragma once

// The per-run key that the bridge script writes into every page message. It is made once at
// start-up, held in memory only, and never printed: no stream operator, and the text is reachable
// only for the script that carries it into the page.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

// ZeroMQ's Base-85 (Z85); the input length must be a multiple of 4.
std::string z85_encode(std::span<std::uint8_t const> bytes);

class InvocationKey {
public:
    static constexpr std::size_t BYTE_COUNT = 16;
    using Bytes = std::array<std::uint8_t, BYTE_COUNT>;

    // Takes the bytes from getrandom(2), or once from /dev/urandom when that call fails. Throws
    // std::system_error when neither gives them; start-up reports that as fatal.
    static InvocationKey generate();
    static InvocationKey from_bytes(Bytes const& bytes);

    // The 20 characters of Z85 text, for the bridge script only.
    std::string const& text() const { return m_text; }

    // Byte for byte: nothing trimmed, no case folding.
    bool matches(std::string_view candidate) const { return candidate == m_text; }

private:
    explicit InvocationKey(std::string text)
        : m_text(std::move(text))
    { }

    std::string m_text;
};

} // namespace kestrova
