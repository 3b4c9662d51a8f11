/*
 * Keeps one watched flag per thread; each watch restores the one before it, so watches must end in
 * the reverse order of their making.
 */
#include "xmldom/StopSignal.h"

#include "xmldom/XMLIntf.h"

namespace {

thread_local const std::atomic<bool>* watched = nullptr;

}  // namespace

TStopSignalWatch::TStopSignalWatch(const std::atomic<bool>& flag) : previous_(watched) { watched = &flag; }

TStopSignalWatch::~TStopSignalWatch() { watched = previous_; }

// Relaxed order is enough, as the flag passes no other data between the threads.
bool TStopSignalWatch::Raised() { return watched && watched->load(std::memory_order_relaxed); }

void ThrowIfStopSignalRaised() {
    if (TStopSignalWatch::Raised()) throw EXMLDocError(StopSignalMessage);
}
