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
    // that the answer has to take another way. The text is taken so that it can be let go as soon as
    // the engine holds its own copy: an answer may be hundreds of megabytes.
    virtual bool send(std::string text) = 0;
};

} // namespace kestrova
