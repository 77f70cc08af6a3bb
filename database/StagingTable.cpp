#include "database/StagingTable.h"

#include <string>
#include <vector>

#include "database/RunClaim.h"

namespace cep {

namespace {

constexpr char kNoDestination[] = "Tabela de CEP inexistente no BD.";
// "Erro na criação da tabela temporária."
constexpr char kStagingFailed[] = "Erro na cria\xE7\xE3o da tabela tempor\xE1ria.";

// Empties a staging table left over; one that cannot be emptied (a full disk
// during an earlier clean-up can leave it without its pages) is dropped and
// made anew, so it never keeps every later run from starting.
void EmptyOrRemake(TQuery& query) {
    try {
        query.RunStatement(kEmptyStaging);
        return;
    } catch (const TDatabaseError& e) {
        if (e.Failure() == TDatabaseFailure::LockConflict ||
            e.Failure() == TDatabaseFailure::ConnectionLost ||
            e.Failure() == TDatabaseFailure::NoPermission)
            throw;
    }
    query.RunStatement("DROP TABLE TAB_CEP_TEMP");
    query.RunStatement(kCreateStaging);
}

}  // namespace

bool FindDestination(TStageContext& run) {
    for (const std::string& name : run.dbsMain.ListUserTables())
        if (name == "TAB_CEP")
            return true;
    run.StopWith(TStopReason::NoTable, kNoDestination);
    return false;
}

bool PrepareStaging(TStageContext& run, bool reconnect) {
    bool result = true;
    bool destinationFound = false;
    bool stagingFound = false;
    std::string failure;  // the reason of the first failure
    try {
        const std::vector<std::string> names =
            run.Blocking([&] { return run.dbsMain.ListUserTables(); });
        for (const std::string& name : names) {
            if (name == "TAB_CEP")
                destinationFound = true;
            else if (name == "TAB_CEP_TEMP")
                stagingFound = true;
        }
        if (!destinationFound) {
            run.StopWith(TStopReason::NoTable, kNoDestination);
            result = false;
        } else if (stagingFound) {
            // A full table left by a killed run takes a while to empty.
            run.Blocking([&] { EmptyOrRemake(*run.queTrab); });
        } else {
            run.Blocking([&] { run.queTrab->RunStatement(kCreateStaging); });
        }
    } catch (const TDatabaseError& e) {
        // Another run holds the staging table: it is loading it.
        if (e.Failure() == TDatabaseFailure::LockConflict) {
            ShowInUse(run, e.what());
            return false;
        }
        failure = e.what();
    }
    // Whenever the staging table was not there before, reconnect: also after a
    // failed listing or CREATE, so the connection is in a known state.
    if (!stagingFound && reconnect) {
        try {
            run.Blocking([&] { Reconnect(run.dbsMain); });
        } catch (const TDatabaseError& e) {
            if (failure.empty())
                failure = e.what();
        }
    }
    if (!failure.empty()) {
        run.StopWith(TStopReason::StagingFailed, kStagingFailed, failure);
        result = false;
    }
    return result;
}

}  // namespace cep
