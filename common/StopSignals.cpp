#include "common/StopSignals.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>

#include <thread>
#endif

namespace cep {

void WatchStopSignals(std::function<void(int count)> onSignal) {
#ifdef _WIN32
    (void)onSignal;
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
