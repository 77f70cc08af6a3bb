// AppendUpdate: the merge of one table into another, one MERGE statement run
// on a thread of its own while the calling thread reports its progress.

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/CallAside.h"
#include "common/ScopeExit.h"
#include "database/MergeStatement.h"
#include "database/TableShape.h"
#include "database/firebird/EngineLibrary.h"
#include "database/firebird/FirebirdConnection.h"
#include "database/firebird/FirebirdInternals.h"

namespace cep::firebird {

namespace {

using std::chrono::milliseconds;

/// How often the hook hears of the move, whether or not the count moved: the
/// window dispatches its input then, and a cancel is seen.
constexpr milliseconds kReportInterval{100};
/// How often the server's monitoring tables are read for the count.
constexpr milliseconds kMonitorInterval{500};

/// Calls a general-progress hook with a count report in its own buffer;
/// kProgressContinue when there is no hook or no buffer to report in.
int ReportCount(const TProgressHook& hook, int64_t done) {
    auto* buffer = static_cast<TProgressReport*>(hook.buffer);
    if (hook.function == nullptr || buffer == nullptr ||
        hook.bufferLength < sizeof(TProgressReport))
        return kProgressContinue;
    buffer->percent = -1;
    std::snprintf(buffer->text, sizeof buffer->text, "Registros: %lld",
                  static_cast<long long>(done));
    return hook.function(kGeneralProgress, hook.clientData, buffer);
}

/// Rows the statements of attachment `attachmentId` have inserted or updated
/// so far, as the server's monitoring tables show them; -1 when unknown.
int64_t MonitorCount(TQuery& monitor, const std::string& attachmentId) {
    try {
        monitor.OpenSelect(
            "SELECT SUM(R.MON$RECORD_INSERTS + R.MON$RECORD_UPDATES) AS N "
            "FROM MON$STATEMENTS S JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = S.MON$STAT_ID "
            "WHERE S.MON$ATTACHMENT_ID = " +
            attachmentId + " AND S.MON$STATE = 1");
        const std::string text = monitor.AtEnd() ? std::string() : monitor.ColumnText("N");
        monitor.CloseSelect();
        return text.empty() ? -1 : std::stoll(text);
    } catch (const std::exception&) {  // an engine failure, or a figure that is no number
        return -1;                     // no figure this time
    }
}

/// The rows a statement inserted and updated (isc_info_sql_records).
TMoveCounts RecordCounts(ThrowStatusWrapper* st, IStatement* statement) {
    const unsigned char items[] = {isc_info_sql_records};
    unsigned char buffer[64] = {};
    statement->getInfo(st, sizeof items, items, sizeof buffer, buffer);
    TMoveCounts counts;
    if (buffer[0] != isc_info_sql_records)
        return counts;
    auto number = [&](const unsigned char* p, int length) {
        return static_cast<int32_t>(InfoInteger(p, length));
    };
    const int total = number(buffer + 1, 2);
    for (const unsigned char* p = buffer + 3; p < buffer + 3 + total && *p != isc_info_end;) {
        const unsigned char item = *p++;
        const int length = number(p, 2);
        p += 2;
        if (item == isc_info_req_insert_count)
            counts.inserted = number(p, length);
        else if (item == isc_info_req_update_count)
            counts.updated = number(p, length);
        p += length;
    }
    return counts;
}

/// The id the server gives the attachment of `connection`, as its
/// monitoring tables name it.
std::string AttachmentIdOf(TConnection& connection) {
    std::unique_ptr<TQuery> query = connection.CreateQuery(nullptr);
    query->OpenSelect("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE");
    return query->ColumnText("ID");
}

/// The count of a move under way, from the monitoring tables, read every
/// kMonitorInterval through a second attachment on a thread of its own, so
/// that a slow answer never keeps the report waiting. Without that
/// attachment the count stays where it started and the move goes on.
class TMoveMonitor {
  public:
    TMoveMonitor(TConnectionParams params, std::string attachmentId)
        : FThread([this, params = std::move(params), id = std::move(attachmentId)] {
              Watch(params, id);
          }) {}
    ~TMoveMonitor() {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    TMoveMonitor(const TMoveMonitor&) = delete;
    TMoveMonitor& operator=(const TMoveMonitor&) = delete;

    /// Rows inserted or updated so far, as last read.
    int64_t Count() const { return FCount.load(); }

  private:
    void Watch(const TConnectionParams& params, const std::string& attachmentId) noexcept {
        try {
            std::unique_ptr<TConnection> connection = CreateFirebirdConnection();
            connection->OpenConnection(params);
            std::unique_ptr<TQuery> query = connection->CreateQuery();
            std::unique_lock<std::mutex> lock(FMutex);
            while (!FStop) {
                lock.unlock();
                if (const int64_t counted = MonitorCount(*query, attachmentId); counted >= 0)
                    FCount.store(counted);
                lock.lock();
                FWake.wait_for(lock, kMonitorInterval, [this] { return FStop; });
            }
        } catch (const std::exception&) {
            // no second attachment: the move goes on, reported with no count
        }
    }

    std::atomic<int64_t> FCount{0};
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;  // last: it starts once the rest is in place
};

/// The calling thread's side of a move: at every tick the hook hears of the
/// count, also while the engine undoes a stopped move (the window goes on
/// being served); once the hook asked to stop, or failed, the engine's cancel
/// is sent at every tick until the engine takes it (the statement may not
/// have reached the engine yet). A cancel taken is not sent again: one that
/// came while the statement undoes its work would cut the undoing short.
class TMoveReport {
  public:
    TMoveReport(const TProgressHook& hook, const TMoveMonitor* monitor,
                TFirebirdConnection& connection)
        : FHook(hook), FMonitor(monitor), FConnection(connection) {}

    void Tick() noexcept {
        if (!FHookFailure)
            Report();
        if (Stopping() && !FCancelTaken)
            FCancelTaken = FConnection.CancelRunning();
    }
    /// True once the hook asked to stop or failed.
    bool Stopping() const { return FStopAsked || FHookFailure; }
    /// True when the hook asked to stop: only that is a stop.
    bool StopAsked() const { return FStopAsked; }
    /// Raises what the hook raised, if anything: a hook that fails ends the
    /// move with its failure.
    void RaiseHookFailure() const {
        if (FHookFailure)
            std::rethrow_exception(FHookFailure);
    }

  private:
    void Report() noexcept {
        try {
            const int64_t done = FMonitor != nullptr ? FMonitor->Count() : 0;
            // A stop once asked stays asked.
            FStopAsked = ReportCount(FHook, done) == kProgressAbort || FStopAsked;
        } catch (...) {
            FHookFailure = std::current_exception();
        }
    }

    TProgressHook FHook;
    const TMoveMonitor* FMonitor;  // none: no hook to report to
    TFirebirdConnection& FConnection;
    bool FStopAsked = false;
    std::exception_ptr FHookFailure;
    bool FCancelTaken = false;
};

/// Runs `merge` in `transaction` on a thread of its own, while the calling
/// thread reports to the general-progress hook of `connection` every
/// kReportInterval. Returns what the statement inserted and updated, none
/// when the hook stopped it; raises the statement's failure, or the hook's.
std::optional<TMoveCounts> WatchMove(TFirebirdConnection& connection, const TTxState& transaction,
                                     const std::string& merge) {
    const TProgressHook hook = connection.ProgressHook(kGeneralProgress);
    std::optional<TMoveMonitor> monitor;
    if (hook.function != nullptr)
        monitor.emplace(connection.Params(), AttachmentIdOf(connection));
    TMoveReport report(hook, monitor ? &*monitor : nullptr, connection);

    ITransaction* inTransaction = transaction.Open();
    TAttachmentState& attachment = *transaction.Attachment();
    IAttachment* handle = attachment.Handle();
    auto runMerge = [&] {
        return attachment.Server([&](ThrowStatusWrapper* st) {
            TOwned<IStatement> statement(
                handle->prepare(st, inTransaction, 0, merge.c_str(), kDialect, 0));
            statement->execute(st, inTransaction, nullptr, nullptr, nullptr, nullptr);
            return RecordCounts(st, statement.Get());
        });
    };
    std::optional<TMoveCounts> counts;
    try {
        counts = CallAside(runMerge, kReportInterval, [&] { report.Tick(); });
    } catch (const TDatabaseError&) {
        if (!report.Stopping())
            throw;
        // the cancel the stop asked for
    }
    report.RaiseHookFailure();
    if (report.StopAsked())
        return std::nullopt;
    return counts;
}

}  // namespace

std::optional<TMoveCounts> TFirebirdConnection::AppendUpdate(std::string_view source,
                                                             std::string_view destination,
                                                             std::string_view key,
                                                             TTransaction& transaction) {
    const std::shared_ptr<TTxState> state = StateOf(transaction);
    std::unique_ptr<TQuery> inTransaction = CreateQuery(&transaction);

    std::vector<std::string> columns;
    {
        std::unique_ptr<TQuery> query = CreateQuery(nullptr);
        columns = TableColumns(*query, source);
    }
    const std::string merge = BuildMergeStatement(source, destination, key, columns);
    const int32_t total = CountRecords(source);

    // A savepoint of its own: a move that is stopped, or that fails, leaves
    // the transaction as it found it.
    inTransaction->RunStatement("SAVEPOINT CEP_APPEND_UPDATE");
    auto undo = [&] {
        if (state->IsOpen())
            inTransaction->RunStatement("ROLLBACK TO SAVEPOINT CEP_APPEND_UPDATE");
    };
    FMove = TMoveUnderWay{std::string(source), total};
    const TScopeExit moveEnds([this] { FMove.reset(); });

    std::optional<TMoveCounts> counts;
    try {
        counts = WatchMove(*this, *state, merge);
    } catch (...) {
        undo();
        throw;
    }
    if (!counts) {  // stopped at the hook's request, maybe too late to stop the server
        undo();
        return std::nullopt;
    }
    inTransaction->RunStatement("RELEASE SAVEPOINT CEP_APPEND_UPDATE");
    counts->source = total >= 0 ? total : counts->inserted + counts->updated;
    ReportCount(ProgressHook(kGeneralProgress), total);  // the end: nothing left to stop
    return counts;
}

}  // namespace cep::firebird
