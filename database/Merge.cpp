/*
 * Merges TAB_CEP_TEMP into TAB_CEP through the engine's AppendUpdate, with MergeProgress installed
 * as the general-progress hook for the merge's duration. The hook is chained through a
 * TMergeHookRecord that keeps the previously registered hook and the run, so every report is also
 * passed on to the old hook. MergeProgress turns each report into the bar position and remaining
 * time, and answers abort once a cancel is requested. CheckDestination and MergeStaging apply the
 * same shape check: the first stops the run with a message, the second raises.
 */
#include "database/Merge.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "common/Progress.h"
#include "common/ScopeExit.h"
#include "database/TableShape.h"

namespace cep {

namespace {

const char kStatusMerge[] = "Atualizando tabela de CEP...";
// "A tabela de CEP não tem a estrutura esperada."
const char kWrongShape[] = "A tabela de CEP n\xE3o tem a estrutura esperada.";

}  // namespace

int MergeProgress(int type, void* clientData, void* report) {
    auto* record = static_cast<TMergeHookRecord*>(clientData);
    TStageContext& run = *record->run;
    auto* progress = static_cast<TProgressReport*>(report);
    if (type == kGeneralProgress) {
        if (progress->percent < 0) {
            // strnlen bounds the read, so a report text that fills all 128 bytes without a
            // terminator is still read safely.
            const std::string text(progress->text, strnlen(progress->text, sizeof progress->text));
            const std::size_t p = text.find(": ");
            // For "Registros: 1500", p is 9 and skip is 11, so rest is "1500"; without ": " only
            // the first character is skipped.
            const std::size_t skip = p == std::string::npos ? 1 : p + 2;
            const std::string rest = skip < text.size() ? text.substr(skip) : std::string();
            const int32_t done = static_cast<int32_t>(std::strtol(rest.c_str(), nullptr, 10));
            // While the merge runs this is the source count taken at its start; a count of 0 or -1
            // leaves the bar as it was, but the view is still repainted.
            const int32_t total = run.dbsMain.CountRecords("TAB_CEP_TEMP");
            if (total > 0) {
                // nearbyint rounds halves to even under the default rounding mode.
                run.FView.SetProgressPosition(
                    static_cast<int32_t>(std::nearbyint(double(done) / total * 100)));
                run.FView.SetRemaining(RemainingText(done, total, run.FMergeStart, run.FClock,
                                                     run.FRegional.timeSeparator));
            }
            run.FView.Repaint();
        } else {
            run.FView.SetProgressPosition(progress->percent);
        }
    }
    int reply = kProgressContinue;
    if (record->saved.function != nullptr)
        reply = record->saved.function(type, record->saved.clientData, report);
    run.FView.ProcessMessages();
    // A requested cancel overrides whatever reply the previous hook gave.
    if (run.FCancelRequested)
        reply = kProgressAbort;
    return reply;
}

bool CheckDestination(TStageContext& run) {
    const std::string problem =
        MergeShapeProblem(*run.queTrab, "TAB_CEP_TEMP", "TAB_CEP", "NU_CEP");
    if (problem.empty())
        return true;
    run.StopWith(TStopReason::WrongShape, kWrongShape, problem);
    return false;
}

bool MergeStaging(TStageContext& run, TTransaction& transaction) {
    if (run.FCancelRequested)
        return false;
    const std::string problem =
        MergeShapeProblem(*run.queTrab, "TAB_CEP_TEMP", "TAB_CEP", "NU_CEP");
    if (!problem.empty())
        throw TDatabaseError(problem);
    TMergeHookRecord record;
    record.saved = run.dbsMain.ProgressHook(kGeneralProgress);
    record.run = &run;
    TProgressReport report;
    // The report buffer lives on this stack frame, which outlasts the hook because the restore
    // below runs before the frame is left.
    const TProgressHook ours{&record, sizeof report, &report, &MergeProgress};
    run.dbsMain.SetProgressHook(kGeneralProgress, ours);
    // The hook goes whatever ends the merge.
    const TScopeExit restore([&] {
        if (record.saved.function != nullptr)
            run.dbsMain.SetProgressHook(kGeneralProgress, record.saved);
        else
            run.dbsMain.SetProgressHook(kGeneralProgress,
                                        {&record, sizeof report, &report, nullptr});
    });

    run.FView.SetProgressPosition(0);
    run.FView.SetProgressMax(100);
    run.FView.SetStatus(kStatusMerge);
    run.FView.SetRemaining(kRemainingPrefix);
    run.FView.Repaint();
    run.FMergeStart = run.FClock();
    run.SetRunState(TRunState::Merge);
    // Cleared first, so a merge that is cancelled or raises leaves the counts at zero.
    run.FMergeCounts = {};
    const std::optional<TMoveCounts> moved =
        run.dbsMain.AppendUpdate("TAB_CEP_TEMP", "TAB_CEP", "NU_CEP", transaction);
    if (!moved)
        return false;
    run.FMergeCounts = *moved;
    return true;
}

}  // namespace cep
