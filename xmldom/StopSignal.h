// The end of a parse, a walk over a tree or the writing of a page asked for
// from another thread: for a render whose result a newer one has made
// useless, so that the thread it runs on is free for the newer one at once.
#pragma once

#include <atomic>

// While an object lives, a parse, the framing walk and the writing of the
// page for the HTML view on the thread that made it end, raising
// EXMLDocError(StopSignalMessage), once the flag it watches is true. The
// flag is the caller's, and is read only; watches nest, the innermost counts.
class TStopSignalWatch {
public:
    explicit TStopSignalWatch(const std::atomic<bool>& flag);
    ~TStopSignalWatch();
    TStopSignalWatch(const TStopSignalWatch&) = delete;
    TStopSignalWatch& operator=(const TStopSignalWatch&) = delete;

    // The flag watched on this thread is true.
    static bool Raised();

private:
    const std::atomic<bool>* previous_;
};

// What the error says that ends a stopped parse, walk or page.
inline constexpr char StopSignalMessage[] = "The work was stopped, as a newer render took its place";

// Raises EXMLDocError(StopSignalMessage) when the flag watched on this
// thread is true.
void ThrowIfStopSignalRaised();
