#include "import/ImportRun.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "common/AnsiText.h"
#include "database/Credentials.h"
#include "database/Indexes.h"
#include "database/Merge.h"
#include "database/Release.h"
#include "database/RunClaim.h"
#include "database/StagingTable.h"
#include "database/Withdrawn.h"
#include "import/MunicipalityLoad.h"
#include "import/RunFolder.h"
#include "import/StagingLoad.h"

namespace cep {

namespace {

const char kStatusIndexesOff[] = "Desativando indices...";
const char kStatusIndexesOn[] = "Ativando \xEDndices. Aguarde...";  // índices

// "O cancelamento chegou tarde: a atualização já tinha sido aplicada."
const char kCancelTooLate[] =
    "O cancelamento chegou tarde: a atualiza\xE7\xE3o j\xE1 tinha sido aplicada.";
// "Os índices da tabela de CEP não puderam ser ativados: "
const char kIndexesStayOff[] = "Os \xEDndices da tabela de CEP n\xE3o puderam ser ativados: ";
// "As estatísticas dos índices da tabela de CEP não foram recalculadas: "
const char kStatisticsStale[] =
    "As estat\xEDsticas dos \xEDndices da tabela de CEP n\xE3o foram recalculadas: ";
// "A tabela temporária não pôde ser removida: "
const char kStagingStays[] =
    "A tabela tempor\xE1ria n\xE3o p\xF4"
    "de ser removida: ";
// "O servidor recusou o usuário "
const char kLoginRefused[] = "O servidor recusou o usu\xE1rio ";
// "O arquivo está aberto pelo servidor Firebird desta máquina; o banco é aberto por ele: "
const char kThroughServer[] =
    "O arquivo est\xE1 aberto pelo servidor Firebird desta m\xE1quina; o banco \xE9 aberto por "
    "ele: ";
// "A data da tabela de CEP mudou enquanto esta atualização aguardava: outra
// atualização foi feita. Nada foi alterado."
const char kReleaseChanged[] =
    "A data da tabela de CEP mudou enquanto esta atualiza\xE7\xE3o aguardava: outra "
    "atualiza\xE7\xE3o foi feita. Nada foi alterado.";
// " municípios que esta versão não traz ficaram no banco: outras tabelas se
// referem a eles."
const char kMunicipalitiesKept[] =
    " munic\xEDpios que esta vers\xE3o n\xE3o traz ficaram no banco: outras tabelas se "
    "referem a eles.";
// "Dados de EXEMPLO: esta versão foi gerada para testes e não traz endereços
// reais."
const char kSampleRelease[] =
    "Dados de EXEMPLO: esta vers\xE3o foi gerada para testes e n\xE3o traz endere\xE7os "
    "reais.";
// "Limpando o que uma atualização interrompida deixou no banco..."
const char kStatusSweep[] = "Limpando o que uma atualiza\xE7\xE3o interrompida deixou no banco...";
// "Uma atualização interrompida tinha deixado restos no banco: ele foi varrido
// (sweep) antes desta."
const char kSwept[] =
    "Uma atualiza\xE7\xE3o interrompida tinha deixado restos no banco: ele foi varrido "
    "(sweep) antes desta.";
// "Uma atualização interrompida deixou restos no banco, e a varredura (sweep)
// não pôde ser feita; esta atualização pode demorar mais: "
const char kNotSwept[] =
    "Uma atualiza\xE7\xE3o interrompida deixou restos no banco, e a varredura (sweep) "
    "n\xE3o p\xF4"
    "de ser feita; esta atualiza\xE7\xE3o pode demorar mais: ";
// "Os índices da tabela de CEP ficaram ativos durante a atualização (mais
// lenta): outro programa está usando a tabela: "
const char kIndexesKeptOn[] =
    "Os \xEDndices da tabela de CEP ficaram ativos durante a atualiza\xE7\xE3o (mais lenta): "
    "outro programa est\xE1 usando a tabela: ";
// "A pasta dos arquivos temporários não pôde ser removida: "
const char kFolderStays[] =
    "A pasta dos arquivos tempor\xE1rios n\xE3o p\xF4"
    "de ser removida: ";

// The final message of a run that ended in `error` (IsError).
const char* ErrorMessage(TRunOutcome error) {
    return error == TRunOutcome::AccessError ? kAccessError : kProcessError;
}

// One run, in its stages. Everything the run changes in TAB_CEP, TAB_MUNI and
// QUELMAR_INI goes through one transaction, `FApply`, committed once at the
// end; the staging table is scratch, loaded in transactions of its own, and
// the index switches are committed as they are made and always undone.
class TImportRun {
  public:
    TImportRun(TRunContext& run, const std::string& path, const TDataSetSource& dataSets)
        : FRun(run), FPath(path), FDataSets(dataSets) {}

    TRunResult Run();

  private:
    enum class TStop { None, Stopped, AccessError };

    // Connects, checks the database, asks, then takes hold of it and checks
    // again; the reason to stop before anything is written, if there is one.
    TStop Prepare();
    // Opens the connection: with the front end's user, ISC_USER, or the one
    // the file name chooses; asks the view for another after a refused login;
    // reaches a local file a server holds through that server.
    bool Connect();
    // Sweeps what a killed run left in the database, saying so.
    void SweepLeftovers();
    // One statement of the clean-up: a failure becomes a note.
    void CleanUpStep(const char* failureNote, const std::function<void()>& step);
    // Switches the two secondary indexes off for the merge, unless another
    // program has TAB_CEP in use.
    void SwitchIndexesOff();
    // Loads the release, then writes it in the apply transaction and commits
    // it; the reason to stop, if TAB_CEP cannot be had.
    TStop Apply();
    // What always runs at the end: the staging table dropped, the indexes
    // switched on, the run's folder removed.
    void CleanUp();
    // Runs the stages up to the commit; the error that ended the run, if one
    // did (a stop a stage chose is in FStop, a cancel in the cancel request).
    std::optional<TRunOutcome> RunStages();
    // The run's counts and stop reason into the result.
    void TakeCounts();
    // The outcome and the message, from the error, the counts and the cancel.
    void Conclude(std::optional<TRunOutcome> error);
    void Note(const std::string& note) { FResult.notes.push_back(note); }

    TRunContext& FRun;
    const std::string& FPath;
    const TDataSetSource& FDataSets;
    TRunResult FResult;
    std::unique_ptr<TTransaction> FHold;  // the staging table, the run's claim
    std::unique_ptr<TTransaction> FApply;
    std::unique_ptr<TQuery> FApplyQuery;
    std::optional<TRunFolder> FFolder;
    bool FStagingReady = false;
    bool FIndexesOff = false;  // switched off, by this run or by an earlier one
    bool FCancelled = false;
    TStop FStop = TStop::None;
};

bool TImportRun::Connect() {
    TCredentials login =
        FRun.FLogin ? *FRun.FLogin : EnvironmentCredentials().value_or(ChooseCredentials(FPath));
    std::string path = FPath;
    for (;;) {
        TDatabaseFailure failure = TDatabaseFailure::Other;
        std::string reason;
        // A silent server keeps the connect waiting up to its timeout.
        if (FRun.Blocking([&] {
                return ConnectDatabase(FRun.dbsMain, path, login.user, login.password, &reason,
                                       &failure);
            }))
            return true;
        FResult.detail = reason;
        // Closed or cancelled while it waited: no other try, no question.
        if (FRun.FCancelRequested)
            return false;
        if (failure == TDatabaseFailure::HeldElsewhere && !IsRemoteDatabase(path)) {
            // Another engine instance, a server on this machine, has the
            // file: the database is reached through it, never opened twice.
            path = "localhost:" + path;
            Note(kThroughServer + Utf8ToWin1252(path));
            continue;
        }
        if (failure != TDatabaseFailure::LoginRefused) {
            FRun.FStopReason = TStopReason::NoConnection;
            return false;
        }
        FResult.detail = kLoginRefused + login.user + ". " + reason;
        if (!FRun.FView.AskLogin(login.user, login.password, FResult.detail)) {
            FRun.FStopReason = TStopReason::LoginRefused;
            return false;
        }
    }
}

void TImportRun::SwitchIndexesOff() {
    try {
        FRun.Blocking([&] { SwitchIndexes(*FRun.queTrab, false); });
        FIndexesOff = true;
    } catch (const TDatabaseError& e) {
        // Another program has TAB_CEP in use: the merge keeps the indexes
        // up to date as it goes, slower but the same.
        if (e.Failure() != TDatabaseFailure::LockConflict)
            throw;
        Note(kIndexesKeptOn + std::string(e.what()));
    }
}

void TImportRun::SweepLeftovers() {
    FRun.FView.SetStatus(kStatusSweep);
    FRun.FView.SetRemaining("");
    FRun.FView.Repaint();
    try {
        FRun.Blocking([&] { FRun.dbsMain.Sweep(); });
        Note(kSwept);
    } catch (const TDatabaseError& e) {
        Note(kNotSwept + std::string(e.what()));
    }
}

TImportRun::TStop TImportRun::Prepare() {
    FDataSets.Verify();  // a release that is not all records is refused first
    if (!Connect())
        return FRun.FCancelRequested ? TStop::None : TStop::AccessError;
    FResult.detail.clear();
    FResult.wireCompressed = FRun.dbsMain.IsWireCompressed();
    // A cancel (a close of the window) that came while the run waited for
    // the server: nothing is looked at, nothing asked.
    if (FRun.FCancelRequested)
        return TStop::None;

    // Looked for, compared and asked about while nothing is held: other
    // programs keep working on the database while the question is open.
    if (!FindDestination(FRun))
        return TStop::Stopped;
    const TReleaseComparison before = CompareRelease(FRun);
    if (!CheckRelease(FRun, before))
        return TStop::Stopped;

    // The staging table made ready (a run that holds it stops this one
    // here), then held for the whole run.
    if (!PrepareStaging(FRun, /*reconnect=*/false))
        return FRun.dbsMain.IsConnected() ? TStop::Stopped : TStop::AccessError;
    FHold = ClaimDatabase(FRun);
    if (!FHold)
        return TStop::Stopped;
    FRun.FHold = FHold.get();
    FStagingReady = true;  // this run's to drop from now on
    // Under the hold, the recorded date again: another run may have applied
    // a release while this one waited.
    const TReleaseComparison now = CompareRelease(FRun);
    if (now.verdict != before.verdict || now.recorded != before.recorded) {
        FRun.StopWith(TStopReason::InUse, kReleaseChanged, now.recorded);
        return TStop::Stopped;
    }

    // Indexes a killed run left off are switched on again, whatever follows
    // (a cancel too); the versions its merge left are swept away first, or
    // this run's merge would collect them row by row.
    if (!InactiveIndexes(*FRun.queTrab).empty()) {
        FIndexesOff = true;
        if (!FRun.FCancelRequested)
            SweepLeftovers();
    }
    if (FRun.FCancelRequested)
        return TStop::None;
    if (!CheckDestination(FRun))
        return TStop::Stopped;
    return TStop::None;
}

TImportRun::TStop TImportRun::Apply() {
    TRunView& view = FRun.FView;
    FFolder.emplace(FRun.FAppDir);
    const std::string muniFile = FFolder->Path() + "TempMuni.txt";
    const std::string cepFile = FFolder->Path() + "Temp.txt";
    const std::string excFile = FFolder->Path() + "TempExc.txt";

    FDataSets.Extract(kTabMuni, muniFile);
    const TMunicipalityChanges municipalities = CompareMunicipalities(FRun, muniFile);
    if (FRun.FCancelRequested)
        return TStop::None;
    FDataSets.Extract(kTabCep, cepFile);
    // Withdrawn codes are optional in a release; one that has them must have
    // them written out.
    if (FDataSets.Contains(kTabCepExc))
        FDataSets.Extract(kTabCepExc, excFile);

    FRun.SetRunState(TRunState::Staging);
    LoadStaging(FRun, cepFile);
    FRun.SetRunState(TRunState::Idle);
    if (FRun.FCancelRequested)
        return TStop::None;
    view.SetStatus(kStatusIndexesOff);
    view.Repaint();
    // TAB_CEP is held from here to the commit; until now other programs kept
    // writing it.
    FApply = StartApply(FRun);
    if (!FApply)
        return TStop::Stopped;
    FApplyQuery = FRun.dbsMain.CreateQuery(FApply.get());
    if (const int32_t kept = ApplyMunicipalities(FRun, *FApply, municipalities); kept > 0)
        Note(std::to_string(kept) + kMunicipalitiesKept);
    SwitchIndexesOff();
    if (!MergeStaging(FRun, *FApply))
        return TStop::None;
    const TWithdrawnCounts withdrawn = RemoveWithdrawnStage(FRun, *FApplyQuery, excFile);
    FResult.deleted = withdrawn.listed;
    FResult.rowsDeleted = withdrawn.deleted;
    StampRelease(*FApplyQuery);
    // The last moment a cancel still means nothing is applied.
    if (FRun.FCancelRequested)
        return TStop::None;
    FApplyQuery.reset();
    // A cancel from here on waits for the commit, and is then too late.
    FRun.Blocking([&] { FApply->Commit(); });
    FResult.applied = true;
    // The indexes are switched on by the clean-up, in a commit of their own:
    // rebuilding them needs TAB_CEP to itself, which a program that merely
    // read it keeps from them, and that must never cost the release.
    return TStop::None;
}

void TImportRun::CleanUpStep(const char* failureNote, const std::function<void()>& step) {
    // A statement the engine was asked to stop, or a connection given up,
    // may keep a table in use until the connection is renewed and the server
    // has let the old one go: the step is tried again for a while. A cancel
    // that reached the engine as its call ended stops only that call.
    const std::string failure = FRun.Blocking([&]() -> std::string {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::seconds(kClaimWaitSeconds);
        for (;;) {
            try {
                step();
                return {};
            } catch (const TDatabaseError& e) {
                const bool renew = e.Failure() == TDatabaseFailure::LockConflict ||
                                   e.Failure() == TDatabaseFailure::ConnectionLost ||
                                   e.Failure() == TDatabaseFailure::Cancelled;
                if (!renew || std::chrono::steady_clock::now() >= until)
                    return failureNote + std::string(e.what());
            }
            try {
                Reconnect(FRun.dbsMain);
            } catch (const TDatabaseError&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    if (!failure.empty())
        Note(failure);
}

void TImportRun::CleanUp() {
    TRunView& view = FRun.FView;
    FRun.SetRunState(TRunState::Idle);
    // Undoing a merge that was stopped takes the engine a while.
    FRun.Blocking([&] {
        FApplyQuery.reset();
        FApply.reset();  // rolled back unless committed
        FRun.FHold = nullptr;
        FHold.reset();  // the hold on the database ends: the staging table is free
    });
    if (FIndexesOff) {
        view.SetStatus(kStatusIndexesOn);
        view.SetRemaining("");
        view.SetProgressPosition(0);
        view.Repaint();
        CleanUpStep(kIndexesStayOff, [&] { SwitchIndexes(*FRun.queTrab, true); });
    }
    if (FStagingReady)
        CleanUpStep(kStagingStays, [&] { DropStaging(*FRun.queTrab); });
    if (FResult.applied) {
        try {
            FRun.Blocking([&] { RefreshIndexStatistics(*FRun.queTrab); });
        } catch (const TDatabaseError& e) {
            Note(kStatisticsStale + std::string(e.what()));
        }
    }
    if (FFolder) {
        const std::string failure = FFolder->Remove();
        if (!failure.empty())
            Note(kFolderStays + failure);
        FFolder.reset();
    }
}

std::optional<TRunOutcome> TImportRun::RunStages() {
    try {
        FStop = Prepare();
        if (FStop == TStop::AccessError)
            return TRunOutcome::AccessError;
        if (FStop == TStop::None && !FRun.FCancelRequested)
            FStop = Apply();
    } catch (const TDatabaseError& e) {
        FResult.detail = e.what();
        // A connection given up on a cancel's request (the front end's
        // second Ctrl-C) ends the run as a cancel.
        const bool givenUp = FRun.FCancelRequested && !FResult.applied &&
                             (e.Failure() == TDatabaseFailure::ConnectionLost ||
                              e.Failure() == TDatabaseFailure::Cancelled);
        if (!givenUp)
            return TRunOutcome::ProcessError;
    } catch (const std::exception& e) {
        FResult.detail = e.what();
        return TRunOutcome::ProcessError;
    }
    return std::nullopt;
}

void TImportRun::TakeCounts() {
    FResult.moved = FResult.applied ? FRun.FMergeCounts.source : 0;
    FResult.merge = FResult.applied ? FRun.FMergeCounts : TMoveCounts{};
    FResult.refusedRecords = FRun.FRejectedRecords;
    FResult.refusedMunicipalities = FRun.FRefusedMunicipalities;
    if (!FResult.applied) {
        FResult.deleted = 0;
        FResult.rowsDeleted = 0;
    }
    FResult.reason = FRun.FStopReason;
    FResult.stopMessage = FRun.FStopMessage;
}

void TImportRun::Conclude(std::optional<TRunOutcome> error) {
    if (error) {
        if (FResult.reason == TStopReason::None)
            FResult.reason = TStopReason::Failed;
        FResult.outcome = *error;
        FResult.message = ErrorMessage(*error);
        return;
    }
    // A release the database held already, row for row, changed nothing: the
    // summary says the records were compared, not updated.
    const bool unchanged = FResult.merge.inserted == 0 && FResult.merge.updated == 0;
    FResult.message =
        BuildSummary(unchanged ? 0 : FResult.moved, FResult.deleted, FResult.refusedRecords,
                     FResult.seconds / 86400, FRun.FRegional.timeSeparator,
                     FResult.refusedMunicipalities, unchanged ? FResult.moved : 0);
    const bool refused = FResult.refusedRecords > 0 || FResult.refusedMunicipalities > 0;
    if (FResult.applied)
        FResult.outcome = refused ? TRunOutcome::CompletedRefused : TRunOutcome::Completed;
    else if (FCancelled)
        FResult.outcome = TRunOutcome::Cancelled;
    else
        FResult.outcome = TRunOutcome::Stopped;
    if (FCancelled)
        FResult.reason = TStopReason::Cancelled;
}

TRunResult TImportRun::Run() {
    TRunView& view = FRun.FView;
    FRun.FCancelRequested = false;
    FRun.FMergeCounts = {};
    FRun.FRejectedRecords = 0;
    FRun.FRefusedMunicipalities = 0;
    FRun.FStopReason = TStopReason::None;
    FRun.FStopMessage.clear();
    // The duration comes from a steady clock, not from the time of day: a
    // daylight-saving change during the run would shift that by an hour.
    const auto started = std::chrono::steady_clock::now();
    if (FDataSets.IsSample())
        Note(kSampleRelease);

    const std::optional<TRunOutcome> error = RunStages();
    // A cancel seen before the commit: nothing was applied.
    FCancelled = FRun.FCancelRequested && !FResult.applied && !error && FStop == TStop::None;
    try {
        CleanUp();
    } catch (const std::exception& e) {
        Note(e.what());
    }
    if (FResult.applied && FRun.FCancelRequested)
        Note(kCancelTooLate);

    view.SetStatus("");
    view.SetRemaining("");
    view.SetProgressPosition(0);
    FResult.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    TakeCounts();
    Conclude(error);
    return FResult;
}

}  // namespace

std::string BuildSummary(int32_t moved, int32_t deleted, int32_t rejected, double elapsed,
                         char timeSeparator, int32_t refusedMunicipalities, int32_t compared) {
    std::string summary;
    if (moved > 0)
        summary += std::to_string(moved) + " Registros atualizados.";
    else if (compared > 0)
        // A release the database already held, row for row.
        summary += std::to_string(compared) + " Registros conferidos, nenhum alterado.";
    if (deleted > 0)
        summary += "\r" + std::to_string(deleted) + " Registros excluidos.";
    if (rejected > 0)
        summary += "\r" + std::to_string(rejected) + " Registros rejeitados.";
    if (refusedMunicipalities > 0)
        summary += "\r" + std::to_string(refusedMunicipalities) +
                   " Munic\xEDpios rejeitados.";  // Municípios
    return summary + "\r\rTempo gasto: " + FormatHms(elapsed, timeSeparator);
}

std::string SampleReleaseText() {
    return kSampleRelease;
}

std::string DatabaseStateText(const TRunResult& result) {
    return result.applied
               ? "O banco de dados tem agora a vers\xE3o de dados do programa."  // versão
               : "O banco de dados n\xE3o foi alterado.";                        // não
}

const char* StopReasonCode(TStopReason reason) {
    switch (reason) {
        case TStopReason::None:
            return "";
        case TStopReason::Declined:
            return "declined";
        case TStopReason::OlderRelease:
            return "older-release";
        case TStopReason::InUse:
            return "in-use";
        case TStopReason::NoTable:
            return "no-table";
        case TStopReason::WrongShape:
            return "wrong-shape";
        case TStopReason::StagingFailed:
            return "staging-failed";
        case TStopReason::LoginRefused:
            return "login-refused";
        case TStopReason::NoConnection:
            return "no-connection";
        case TStopReason::Failed:
            return "failed";
        case TStopReason::Cancelled:
            return "cancelled";
    }
    return "failed";
}

TRunResult RunImport(TRunContext& run, const std::string& path, const TDataSetSource& dataSets) {
    return TImportRun(run, path, dataSets).Run();
}

}  // namespace cep
