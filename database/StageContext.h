#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/CallAside.h"
#include "common/Regional.h"
#include "common/RunView.h"
#include "common/TimeOfDay.h"
#include "database/Engine.h"

namespace cep {

/// Why a run stopped before it applied anything; a stage that stops the run
/// says why in the stage context.
enum class TStopReason {
    None,
    Declined,       ///< the user did not want the same release again
    OlderRelease,   ///< the database holds a later release
    InUse,          ///< another run (or program) holds TAB_CEP
    NoTable,        ///< the database has no TAB_CEP
    WrongShape,     ///< TAB_CEP cannot take the release's rows
    StagingFailed,  ///< the staging table could not be made ready
    LoginRefused,   ///< the server refused the user name and password
    NoConnection,   ///< the database could not be opened
    Failed,         ///< a stage failed
    Cancelled,      ///< a cancel request stopped the run
};

/// How often the view handles its input while an engine call blocks.
inline constexpr std::chrono::milliseconds kServeInterval{20};

/// What a cancel request does to a blocking engine call under way: the call
/// is waited for (a connect, a commit, a clean-up step), or the engine is
/// asked to stop it (a wait for a table another program holds).
enum class TOnCancel { Wait, StopCall };

/// What the database stages share with the run that calls them: the
/// program's connection and its work query, the view they show through, the
/// regional settings and the clock, and the window's run fields that the
/// stages read or set (the cancel request, the run state, the merge start).
struct TStageContext {
    TStageContext(TConnection& connection, TRunView& view)
        : dbsMain(connection), queTrab(connection.CreateQuery()), FView(view) {}
    TStageContext(const TStageContext&) = delete;
    TStageContext& operator=(const TStageContext&) = delete;

    /// Sets the run state and tells the view.
    void SetRunState(TRunState state) {
        FRunState = state;
        FView.RunStateChanged(state);
    }

    /// Runs `call`, an engine call that may block for a long time (a
    /// connect, a wait for a table, a commit that rebuilds indexes, a
    /// clean-up step), on a thread of its own while the view goes on handling
    /// its input and painting its panel; returns what it returned or raises
    /// what it raised. `call` must not use the view: only this thread does.
    template <class TCall>
    auto Blocking(TCall&& call, TOnCancel onCancel = TOnCancel::Wait) {
        return CallAside(std::forward<TCall>(call), kServeInterval, [&] {
            FView.ProcessMessages();
            // Sent until the call returns: the engine takes it only once the
            // call has reached it, and a cancel with nothing to stop is lost.
            if (onCancel == TOnCancel::StopCall && FCancelRequested)
                dbsMain.Cancel();
        });
    }

    TConnection& dbsMain;
    std::unique_ptr<TQuery> queTrab;
    TRunView& FView;
    TRegionalSettings FRegional = BrazilianSettings();
    /// The time of day: the merge's start and the remaining-time estimates.
    /// The run's own duration is measured on a steady clock instead.
    TClock FClock = SystemClock();

    /// Set by the front end (a cancel button, closing, a signal).
    std::atomic<bool> FCancelRequested{false};
    TRunState FRunState = TRunState::Idle;
    TTimeOfDay FMergeStart = 0;
    /// What the merge of this run did; all zero until one ran to its end.
    TMoveCounts FMergeCounts;
    /// Why a stage stopped the run, and what it said; None while it goes on.
    TStopReason FStopReason = TStopReason::None;
    std::string FStopMessage;

    /// Stops the run for `reason`: shows `text` as an error (with the
    /// engine's `detail`, when there is one) and keeps both.
    void StopWith(TStopReason reason, const std::string& text, const std::string& detail = {}) {
        FView.ShowError(text, detail);
        FStopReason = reason;
        FStopMessage = detail.empty() ? text : text + " " + detail;
    }
};

}  // namespace cep
