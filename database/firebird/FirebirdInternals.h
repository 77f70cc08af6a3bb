#pragma once

// The classes behind the engine interface. Private to database/firebird/.
//
// Who owns what: a connection holds its session (TSession: the last
// parameters and the attachment now open). An attachment (TAttachmentState)
// owns every Firebird handle made on it: transactions, prepared statements,
// cursors, one set per holder (TKeptHandles), and gives them all back when
// it closes, before it detaches. Queries hold the session, and transactions
// and statements the attachment they run on, by shared pointer; nothing
// points back at the connection. Whichever is destroyed first, nothing is
// left pointing at a freed object: a closed attachment has taken its
// handles back, which its holders find gone, and a session whose
// connection is gone refuses to open again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/Engine.h"
#include "database/firebird/FirebirdCore.h"

namespace cep::firebird {

/// How long a call to a server may go unanswered before the server is
/// probed, how often it is probed then, and how many probes in a row must
/// find it silent before its connections are given up on.
inline constexpr int kQuietSeconds = 5;
inline constexpr int kProbeSeconds = 5;
inline constexpr int kSilentProbes = 2;

/// The calls a connection has under way, for its watch: how many, and since
/// when the oldest of them waits; and whether the watch gave the server up.
struct TActivity {
    std::atomic<int> calls{0};
    std::atomic<int64_t> since{0};  // steady clock, milliseconds
    std::atomic<bool> silent{false};

    /// The error of a call the watch cut short, saying why.
    TDatabaseError Silenced(const TDatabaseError& error) const;
};

/// Runs one call to the server under the watch of `activity`.
template <typename TCall>
auto Tracked(TActivity& activity, TCall&& call) {
    if (activity.calls.fetch_add(1) == 0)
        activity.since.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
    const TScopeExit done([&] { activity.calls.fetch_sub(1); });
    try {
        return Call(call);
    } catch (const TDatabaseError& e) {
        if (activity.silent.load())
            throw activity.Silenced(e);
        throw;
    }
}

/// Watches the server of a connection over the network: while a call waits
/// longer than kQuietSeconds, the server is asked for a new attachment every
/// kProbeSeconds; when kSilentProbes of them in a row go unanswered, the
/// connection's calls are cut short (the engine's abort of the attachment),
/// so that no call waits for ever on a server that stopped answering.
class TServerWatch {
  public:
    TServerWatch(std::string server, TConnectionParams params, IAttachment* attachment,
                 std::shared_ptr<TActivity> activity);
    ~TServerWatch();
    TServerWatch(const TServerWatch&) = delete;
    TServerWatch& operator=(const TServerWatch&) = delete;

  private:
    void Watch();
    bool ServerAnswers() const;

    std::string FServer;
    TConnectionParams FParams;
    IAttachment* FAttachment;
    std::shared_ptr<TActivity> FActivity;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

/// The handles one holder made on an attachment: a transaction, or a
/// prepared statement with its open cursor (and, for a query's SELECT, a
/// transaction of its own). They belong to the attachment, which gives them
/// back before it detaches: the client is not to be trusted with a handle
/// given back after its attachment detached (closing a cursor then hangs the
/// remote client).
struct THandles {
    // In the order they are made: given back in the reverse order, the
    // cursor first, the transaction last.
    TFbTransaction transaction;
    bool lostWithConnection = false;  ///< the transaction was rolled back at the close
    TOwned<IStatement> statement;
    TFbCursor cursor;
};

/// One attachment to the database: its handle, the watch over a server
/// reached over the network, and every handle made on it (THandles, one set
/// per holder, each named by a key). Closing it gives those back (cursors
/// and statements, then a rollback of the open transactions) and detaches;
/// whoever still holds it then finds its handles gone.
class TAttachmentState {
  public:
    /// Attaches with `params`; raises when that fails.
    explicit TAttachmentState(const TConnectionParams& params);
    ~TAttachmentState() { Close(); }
    TAttachmentState(const TAttachmentState&) = delete;
    TAttachmentState& operator=(const TAttachmentState&) = delete;

    bool IsOpen() const { return static_cast<bool>(FHandle); }
    bool IsWireCompressed() const { return FWireCompressed; }
    /// The open handle; raises once closed.
    IAttachment* Handle() const;
    /// Runs one call to the server, watched when the server is remote.
    template <typename TCall>
    auto Server(TCall&& call) {
        return Tracked(*FActivity, std::forward<TCall>(call));
    }
    /// Starts a transaction, read committed, with `options`.
    TFbTransaction StartTransaction(const TTransactionOptions& options);

    /// A new, empty set of handles, and its key.
    uint64_t AddHandles();
    THandles& HandlesOf(uint64_t key) { return FHandles.at(key); }
    const THandles& HandlesOf(uint64_t key) const { return FHandles.at(key); }
    /// Gives back the handles of `key` (a transaction still open is rolled
    /// back) and forgets the key.
    void RemoveHandles(uint64_t key) noexcept { FHandles.erase(key); }

    /// Asks the engine to stop the call under way, from any thread:
    /// `option` is fb_cancel_raise or fb_cancel_abort. False when there was
    /// nothing to cancel (idle, or closed).
    bool Cancel(int option) noexcept;
    /// Gives the attachment up from any thread (TConnection::Abort); on a
    /// local database, whose engine answers at once, a cancel.
    void Abort() noexcept;
    /// Stops the watch, gives back every handle made on the attachment and
    /// detaches; harmless when closed.
    void Close() noexcept;

  private:
    TFbAttachment FHandle;
    bool FRemote = false;
    bool FWireCompressed = false;
    std::shared_ptr<TActivity> FActivity = std::make_shared<TActivity>();
    std::unique_ptr<TServerWatch> FWatch;
    std::map<uint64_t, THandles> FHandles;
    uint64_t FNextKey = 0;
    /// The handle as a cancel from another thread uses it, under the mutex;
    /// cleared before the handle is detached, so that no cancel meets a
    /// detached handle.
    std::mutex FCancelMutex;
    IAttachment* FCancelTarget = nullptr;
};

/// One holder's handles on an attachment: it keeps the attachment (a shared
/// object) alive, the attachment keeps the handles, and letting go gives them
/// back.
class TKeptHandles {
  public:
    explicit TKeptHandles(std::shared_ptr<TAttachmentState> attachment)
        : FAttachment(std::move(attachment)), FKey(FAttachment->AddHandles()) {}
    ~TKeptHandles() { FAttachment->RemoveHandles(FKey); }
    TKeptHandles(const TKeptHandles&) = delete;
    TKeptHandles& operator=(const TKeptHandles&) = delete;

    const std::shared_ptr<TAttachmentState>& Attachment() const { return FAttachment; }
    THandles& Handles() const { return FAttachment->HandlesOf(FKey); }
    THandles* operator->() const { return &Handles(); }

  private:
    std::shared_ptr<TAttachmentState> FAttachment;
    uint64_t FKey;
};

/// What a connection shares with the queries made on it: the parameters of
/// its last open and the attachment now open. A query reopens a closed
/// connection through it; once the connection is destroyed it refuses, and a
/// query that outlived its connection raises.
class TSession {
  public:
    /// Closes, then attaches with `params`, which are kept even when that
    /// fails.
    void Open(const TConnectionParams& params);
    void Close() noexcept;
    /// The connection is gone: closes for good.
    void End() noexcept;
    bool IsOpen() const { return FCurrent != nullptr; }
    const TConnectionParams& Params() const { return FParams; }

    /// The attachment now open, none when closed.
    const std::shared_ptr<TAttachmentState>& Current() const { return FCurrent; }
    /// The attachment now open; a closed connection opens again with its
    /// last parameters.
    const std::shared_ptr<TAttachmentState>& Attachment();

    /// From any thread: the cancel of the call under way; false when there
    /// was nothing to cancel.
    bool Cancel() noexcept;
    /// From any thread: see TConnection::Abort.
    void Abort() noexcept;

  private:
    /// The attachment now open, as another thread's cancel reads it.
    std::shared_ptr<TAttachmentState> CurrentForCancel() const;

    TConnectionParams FParams;
    bool FEnded = false;
    std::shared_ptr<TAttachmentState> FCurrent;  // set under FMutex
    mutable std::mutex FMutex;
};

/// A transaction, shared by the TTransaction the program holds and the
/// queries that run in it. Its handle belongs to the attachment it was
/// started on; the last holder of this gives it back, rolled back when still
/// open.
class TTxState {
  public:
    /// Starts a transaction on `attachment`.
    TTxState(std::shared_ptr<TAttachmentState> attachment, const TTransactionOptions& options);

    const std::shared_ptr<TAttachmentState>& Attachment() const { return FHandles.Attachment(); }
    /// The open handle; raises when the transaction has ended, as a lost
    /// connection when it was rolled back with its attachment.
    ITransaction* Open() const;
    bool IsOpen() const { return static_cast<bool>(FHandles->transaction); }
    /// Commits; a failed commit rolls back and raises.
    void Commit();
    void CommitRetaining();
    void Rollback() noexcept { FHandles->transaction.Rollback(); }

  private:
    TKeptHandles FHandles;
};

class TFirebirdTransaction final : public TTransaction {
  public:
    explicit TFirebirdTransaction(std::shared_ptr<TTxState> state) : FState(std::move(state)) {}
    ~TFirebirdTransaction() override { Rollback(); }

    void Commit() override { FState->Commit(); }
    void CommitRetaining() override { FState->CommitRetaining(); }
    void Rollback() noexcept override { FState->Rollback(); }
    bool IsOpen() const override { return FState->IsOpen(); }

    const std::shared_ptr<TTxState>& State() const { return FState; }

  private:
    std::shared_ptr<TTxState> FState;
};

/// The state of `transaction`, one of those of `attachment` (none: a closed
/// connection); raises for any other, as a lost connection for one rolled
/// back when an earlier attachment closed.
std::shared_ptr<TTxState> StateOn(TTransaction& transaction, const TAttachmentState* attachment);

class TFirebirdQuery final : public TQuery {
  public:
    TFirebirdQuery(std::shared_ptr<TSession> session, std::shared_ptr<TTxState> transaction)
        : FSession(std::move(session)), FTransaction(std::move(transaction)) {}
    ~TFirebirdQuery() override { CloseSelect(); }

    void RunStatement(std::string_view sql) override;
    void OpenSelect(std::string_view sql) override;
    bool AtEnd() const override { return !HasRow(); }
    std::string ColumnText(std::string_view column) const override;
    bool ColumnIsNull(std::string_view column) const override;
    void Next() override;
    void CloseSelect() override;

  private:
    /// True on a row of an open SELECT; a SELECT whose attachment closed has
    /// no more rows.
    bool HasRow() const { return !FAtEnd && FSelect && FSelect->Handles().cursor; }
    unsigned ColumnIndex(std::string_view column) const;
    void Fetch();

    std::shared_ptr<TSession> FSession;
    std::shared_ptr<TTxState> FTransaction;  // none: each statement on its own
    // The open SELECT's statement and cursor, and without a transaction of
    // the query's, a read-only one of its own.
    std::optional<TKeptHandles> FSelect;
    TOwned<IMessageMetadata> FMetadata;
    std::vector<std::string> FNames;
    std::vector<unsigned char> FRow;
    bool FAtEnd = true;
};

class TFirebirdStatement final : public TStatement {
  public:
    /// Prepares `sql` in `transaction`, on its attachment.
    TFirebirdStatement(const TTxState& transaction, std::string_view sql);

    void Execute(TTransaction& transaction, const std::vector<std::string_view>& values) override;

  private:
    struct TParam {
        unsigned offset;
        unsigned nullOffset;
        unsigned length;  // bytes the value may take
    };

    TKeptHandles FHandles;  // the prepared statement
    TOwned<IMessageMetadata> FMetadata;
    std::vector<TParam> FParams;
    std::vector<unsigned char> FBuffer;
};

class TFirebirdConnection final : public TConnection {
  public:
    TFirebirdConnection() = default;
    ~TFirebirdConnection() override { FSession->End(); }

    void OpenConnection(const TConnectionParams& params) override { FSession->Open(params); }
    void CloseConnection() override { FSession->Close(); }
    bool IsConnected() const override { return FSession->IsOpen(); }
    bool IsWireCompressed() const override {
        return FSession->IsOpen() && FSession->Current()->IsWireCompressed();
    }
    const TConnectionParams& Params() const override { return FSession->Params(); }

    std::vector<std::string> ListUserTables() override;
    std::unique_ptr<TTransaction> StartTransaction(const TTransactionOptions& options) override;
    std::unique_ptr<TQuery> CreateQuery(TTransaction* transaction) override;
    std::unique_ptr<TStatement> Prepare(std::string_view sql, TTransaction& transaction) override;
    int32_t CountRecords(std::string_view table) override;
    void Cancel() noexcept override { FSession->Cancel(); }
    void Abort() noexcept override { FSession->Abort(); }
    void Sweep() override;
    /// Cancels the operation running on the connection; false when none was
    /// running yet (the engine had nothing to cancel).
    bool CancelRunning() noexcept { return FSession->Cancel(); }

    TProgressHook ProgressHook(int type) const override;
    void SetProgressHook(int type, const TProgressHook& hook) override;
    std::optional<TMoveCounts> AppendUpdate(std::string_view source, std::string_view destination,
                                            std::string_view key,
                                            TTransaction& transaction) override;

    /// The state of a transaction of this connection; raises for any other.
    std::shared_ptr<TTxState> StateOf(TTransaction& transaction) const {
        return StateOn(transaction, FSession->Current().get());
    }

  private:
    /// The source of the AppendUpdate under way and its count at the start.
    struct TMoveUnderWay {
        std::string source;
        int32_t count;
    };

    std::shared_ptr<TSession> FSession = std::make_shared<TSession>();
    std::map<int, TProgressHook> FHooks;
    std::optional<TMoveUnderWay> FMove;
};

}  // namespace cep::firebird
