#include "database/RunClaim.h"

namespace cep {

namespace {

// "A tabela de CEP está em uso por outra atualização ou por outro programa."
constexpr char kInUse[] =
    "A tabela de CEP est\xE1 em uso por outra atualiza\xE7\xE3o ou por outro programa.";

std::unique_ptr<TTransaction> Reserve(TStageContext& run, const char* table) {
    TTransactionOptions options;
    options.lockTimeout = kClaimWaitSeconds;
    options.protectedTables = {table};
    try {
        // Waits up to kClaimWaitSeconds for a table another transaction
        // holds; a cancel stops the wait.
        return run.Blocking([&] { return run.dbsMain.StartTransaction(options); },
                            TOnCancel::StopCall);
    } catch (const TDatabaseError& e) {
        if (e.Failure() != TDatabaseFailure::LockConflict)
            throw;
        ShowInUse(run, e.what());
        return nullptr;
    }
}

}  // namespace

void ShowInUse(TStageContext& run, const std::string& reason) {
    run.StopWith(TStopReason::InUse, kInUse, reason);
}

std::unique_ptr<TTransaction> ClaimDatabase(TStageContext& run) {
    return Reserve(run, "TAB_CEP_TEMP");
}

std::unique_ptr<TTransaction> StartApply(TStageContext& run) {
    return Reserve(run, "TAB_CEP");
}

}  // namespace cep
