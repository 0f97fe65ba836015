#pragma once

#include <string>

namespace kestrova {

// The way back to one posted page message: the page holds a promise for it, which the text given
// here resolves. Released without a text, it resolves with nothing, which the page ignores.
class PageReply {
public:
    // May run on any thread.
    virtual ~PageReply() = default;

    // Event-loop thread only. False when the document that posted the message no longer shows, so
    // that the answer has to take another way.
    virtual bool send(std::string const& text) = 0;
};

} // namespace kestrova
