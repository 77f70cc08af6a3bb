#pragma once

#include <utility>

namespace cep {

/// Calls `action` when the scope it was made in is left, by any path. Not
/// copied, not moved: one scope, one call.
template <class TAction>
class TScopeExit {
  public:
    explicit TScopeExit(TAction action) : FAction(std::move(action)) {}
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;
    ~TScopeExit() { FAction(); }

  private:
    TAction FAction;
};

}  // namespace cep
