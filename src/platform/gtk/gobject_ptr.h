/*
 * Holds one GObject reference: a copy takes another reference, a move hands the reference over,
 * and destruction drops it; adopt takes a reference without adding one, while retain adds one.
 */
#pragma once

#include <glib-object.h>
#include <utility>

namespace kestrova::platform {

// Owns one reference to a GObject.
template<typename T> class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller already owns.
    static GObjectPtr adopt(T* object)
    {
        GObjectPtr pointer;
        pointer.m_object = object;
        return pointer;
    }
    static GObjectPtr retain(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }

    GObjectPtr(GObjectPtr const& other)
        : m_object(other.m_object)
    {
        if (m_object)
            g_object_ref(m_object);
    }
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    { }
    // The parameter already holds the copied or moved value. Swapping puts the old object into it,
    // so its destructor drops the old reference, and self-assignment leaves the count unchanged.
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object; }

private:
    T* m_object { nullptr };
};

} // namespace kestrova::platform
