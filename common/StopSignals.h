#pragma once

#include <functional>

namespace cep {

/// Takes Ctrl-C (SIGINT) and SIGTERM away from every thread and hands each to
/// `onSignal` on a thread of its own, with how many have come so far (1 for
/// the first). Call it first thing, before any other thread starts: threads
/// inherit the blocked signals, so the database engine's threads never act
/// on them (the embedded engine would shut its connections down and the
/// program would live on without them). On Windows: Ctrl-C, Ctrl-Break and
/// the closing of the console, through the console's handler (call it once).
void WatchStopSignals(std::function<void(int count)> onSignal);

}  // namespace cep
