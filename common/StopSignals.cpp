#include "common/StopSignals.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <pthread.h>
#include <signal.h>

#include <thread>
#endif

namespace cep {

#ifdef _WIN32
namespace {

std::function<void(int count)> gOnSignal;
std::atomic<int> gCount{0};

// Windows calls it on a thread of its own for each console event. Ctrl-C
// and Ctrl-Break are taken; closing the console window gives the program a
// few seconds before Windows ends it, which the same path uses.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    gOnSignal(++gCount);
    return TRUE;
}

}  // namespace
#endif

void WatchStopSignals(std::function<void(int count)> onSignal) {
#ifdef _WIN32
    gOnSignal = std::move(onSignal);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, onSignal = std::move(onSignal)] {
        int count = 0;
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) == 0)
                onSignal(++count);
        }
    }).detach();
#endif
}

}  // namespace cep
