#include "scopes/scoped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

// Closes the descriptor on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    { }
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

std::error_code last_error()
{
    return { errno, std::system_category() };
}

} // namespace

std::optional<std::string> read_file_no_follow(std::filesystem::path const& path, std::error_code& error)
{
    error.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        error = last_error();
        return std::nullopt;
    }
    struct stat facts { };
    if (::fstat(file.get(), &facts) != 0) {
        error = last_error();
        return std::nullopt;
    }
    // A folder, a device or a pipe is no file to hand over.
    if (!S_ISREG(facts.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(facts.st_size));
    char buffer[65536];
    for (;;) {
        auto const count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = last_error();
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

bool write_file_no_follow(std::filesystem::path const& path, std::string_view bytes, std::error_code& error)
{
    error.clear();
    FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (file.get() < 0) {
        error = last_error();
        return false;
    }
    while (!bytes.empty()) {
        auto const count = ::write(file.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = last_error();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace kestrova
