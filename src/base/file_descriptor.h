#pragma once

#include <unistd.h>
#include <utility>

namespace kestrova {

// Owns one POSIX file descriptor and closes it on every path out; -1 holds none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    { }
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_descriptor(other.release())
    { }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_descriptor = other.release();
        }
        return *this;
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;

    int get() const { return m_descriptor; }
    bool is_open() const { return m_descriptor >= 0; }
    // Hands the descriptor over to whoever closes it next.
    int release() { return std::exchange(m_descriptor, -1); }

private:
    void reset()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

    int m_descriptor { -1 };
};

} // namespace kestrova
