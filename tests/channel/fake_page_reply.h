#pragma once

#include "base/page_reply.h"

#include <mutex>
#include <string>
#include <vector>

namespace kestrova::testing {

// Records the texts a message's reply is offered; it takes them while its document shows.
class FakePageReply final : public PageReply {
public:
    explicit FakePageReply(bool document_shows = true)
        : m_document_shows(document_shows)
    { }

    bool send(std::string text) override
    {
        std::scoped_lock lock(m_mutex);
        m_offered.push_back(text);
        return m_document_shows;
    }

    std::vector<std::string> offered() const
    {
        std::scoped_lock lock(m_mutex);
        return m_offered;
    }

private:
    bool m_document_shows;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_offered;
};

} // namespace kestrova::testing
