#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <type_traits>
#include <utility>

namespace cep {

/// Runs `work` on a thread of its own and, until it has returned, calls
/// `tick` on the calling thread every `interval` (the first time at once):
/// the caller keeps serving its own duties (a window's input, a progress
/// report) while `work` blocks in a call that cannot be split. Returns what
/// `work` returned, or raises what it raised.
///
/// `work` may use the caller's objects: it is always waited for, also when
/// `tick` raises; the tick's failure is raised once `work` has ended (what
/// `work` raised after it is dropped). `tick` must not use what `work` uses.
template <class TWork, class TTick>
std::invoke_result_t<TWork&> CallAside(TWork&& work, std::chrono::milliseconds interval,
                                       TTick&& tick) {
    auto done = std::async(std::launch::async, std::ref(work));
    try {
        tick();
        while (done.wait_for(interval) != std::future_status::ready)
            tick();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        done.wait();
        std::rethrow_exception(failure);
    }
    return done.get();
}

}  // namespace cep
