#pragma once

namespace cep {

/// SIGTERM and Ctrl-C close the main window as its close box does, at any
/// moment: a box or dialog open at the time is closed first (as its own
/// close box would: No, OK, give up), then the main window, which cancels a
/// run under way and closes once the run has rolled back. Call it first
/// thing in main, before any thread starts (see WatchStopSignals).
void CloseMainWindowOnStopSignals();

}  // namespace cep
