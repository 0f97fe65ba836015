#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace kestrova::testing {

// What `command` writes to standard output, run through the shell; empty when it cannot start.
inline std::string command_output(std::string const& command)
{
    std::string output;
    if (auto* pipe = popen(command.c_str(), "r")) {
        std::array<char, 512> buffer;
        while (auto count = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), count);
        pclose(pipe);
    }
    return output;
}

} // namespace kestrova::testing
