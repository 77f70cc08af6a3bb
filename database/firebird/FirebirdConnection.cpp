// The Firebird adapter: the only code that includes Firebird headers. Every
// Firebird failure is turned into TDatabaseError here, once; every Firebird
// handle is held by an owner that gives it back on every path.

#include "database/firebird/FirebirdConnection.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/AnsiText.h"
#include "database/firebird/EngineLibrary.h"
#include "database/firebird/FirebirdInternals.h"

namespace cep {

namespace firebird {

namespace {

// Every attachment is opened with this connection character set, so the engine converts text to
// and from it.
constexpr const char* kCharSet = "WIN1252";

// Walks a status vector of tag/value entries ended by isc_arg_end and keeps only the values of
// isc_arg_gds entries. Example: {isc_arg_gds, isc_lock_conflict, isc_arg_string, text,
// isc_arg_end} gives {isc_lock_conflict}.
std::vector<intptr_t> StatusCodes(const intptr_t* vector) {
    std::vector<intptr_t> codes;
    if (vector == nullptr)
        return codes;
    for (const intptr_t* p = vector; *p != isc_arg_end;) {
        const intptr_t tag = *p++;
        switch (tag) {
            case isc_arg_gds:
                codes.push_back(*p++);
                break;
            case isc_arg_cstring:
                // A counted string takes two slots, its length and its pointer.
                p += 2;
                break;
            default:  // string, number, interpreted, sql_state, warning...
                // Every other tag is followed by exactly one value.
                ++p;
                break;
        }
    }
    return codes;
}

/// The transaction parameter block for `options`: read committed, record
/// versions, and the wait and reservations asked for.
std::vector<unsigned char> TransactionParameters(const TTransactionOptions& options) {
    // Read committed with record versions means a reader gets the last committed version of a row
    // instead of waiting on another writer's uncommitted change.
    std::vector<unsigned char> tpb = {
        isc_tpb_version3,
        static_cast<unsigned char>(options.readOnly ? isc_tpb_read : isc_tpb_write),
        isc_tpb_read_committed, isc_tpb_rec_version};
    if (options.lockTimeout > 0) {
        tpb.push_back(isc_tpb_wait);
        // Four bytes, little-endian: one byte would be read as signed, and
        // a wait of 128 s or more refused.
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(4);
        // Example: a 200 s timeout is 0xC8 and is pushed as the bytes C8 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            tpb.push_back(
                static_cast<unsigned char>(static_cast<uint32_t>(options.lockTimeout) >> shift));
    } else {
        // A timeout of zero or less means a conflict fails at once instead of waiting.
        tpb.push_back(isc_tpb_nowait);
    }
    // Each entry is the lock_write tag, one length byte, the name's bytes and the protected mode.
    // This reserves the table against other writers from the moment the transaction starts.
    for (const std::string& table : options.protectedTables) {
        tpb.push_back(isc_tpb_lock_write);
        tpb.push_back(static_cast<unsigned char>(table.size()));
        for (char c : table)
            tpb.push_back(static_cast<unsigned char>(c));
        tpb.push_back(isc_tpb_protected);
    }
    return tpb;
}

}  // namespace

// Returns the master interface. When the library could not be loaded, it raises a TDatabaseError
// that carries LibraryProblem's message.
IMaster* Master() {
    IMaster* master = LoadMaster();
    if (master == nullptr)
        throw TDatabaseError(LibraryProblem());
    return master;
}

// Reduces the codes to one failure kind, and the first group below with any matching code decides.
// Example: codes {isc_lock_conflict, isc_no_priv} give LockConflict, because that group is checked
// before NoPermission.
TDatabaseFailure FailureOf(const std::vector<intptr_t>& codes) {
    auto any = [&](std::initializer_list<intptr_t> wanted) {
        for (intptr_t code : codes)
            for (intptr_t w : wanted)
                if (code == w)
                    return true;
        return false;
    };
    // In order of precedence: a cancel or a lost connection says more than
    // the codes that come with it.
    if (any({isc_cancelled}))
        return TDatabaseFailure::Cancelled;
    if (any({isc_login}))
        return TDatabaseFailure::LoginRefused;
    if (any({isc_already_opened}))
        return TDatabaseFailure::HeldElsewhere;

    // Lost-connection codes are checked ahead of key, lock, permission and data codes. A broken
    // link is therefore reported as one even when such codes come with it.
    if (any({isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
             isc_lost_db_connection, isc_shutdown, isc_att_shutdown, isc_bad_db_handle}))
        return TDatabaseFailure::ConnectionLost;
    if (any({isc_unique_key_violation, isc_no_dup}))
        return TDatabaseFailure::KeyViolation;
    if (any({isc_lock_conflict, isc_deadlock, isc_update_conflict, isc_lock_timeout,
             isc_obj_in_use}))
        return TDatabaseFailure::LockConflict;
    if (any({isc_no_priv}))
        return TDatabaseFailure::NoPermission;
    if (any({isc_dsql_relation_err, isc_dsql_table_not_found, isc_relnotdef, isc_dsql_field_err}))
        return TDatabaseFailure::UnknownObject;
    if (any({isc_arith_except, isc_string_truncation, isc_not_valid, isc_check_constraint,
             isc_convert_error, isc_numeric_out_of_range, isc_malformed_string,
             isc_transliteration_failed, isc_foreign_key}))
        return TDatabaseFailure::DataRejected;
    return TDatabaseFailure::Other;
}

// Formats the engine's message into a 2048-byte buffer. It keeps the raw codes next to the chosen
// kind, so callers can still test for an exact code.
TDatabaseError Translate(IStatus* status) {
    char buffer[2048];
    Master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    std::vector<intptr_t> codes = StatusCodes(status->getErrors());
    const TDatabaseFailure failure = FailureOf(codes);
    return TDatabaseError(buffer, std::move(codes), failure);
}

// Builds metadata in which every column is a nullable VARYING text field. Text columns keep their
// own length; any other type gets 64 bytes and character set 0, so the engine itself converts
// numbers and dates to and from text.
TOwned<IMessageMetadata> TextMetadata(ThrowStatusWrapper* st, IMessageMetadata* described) {
    TOwned<IMetadataBuilder> builder(described->getBuilder(st));
    const unsigned count = described->getCount(st);
    for (unsigned i = 0; i < count; ++i) {
        // The low bit of a type only marks the column nullable, so it is cleared before the base
        // type is compared.
        const unsigned type = described->getType(st, i) & ~1u;
        unsigned length = described->getLength(st, i);
        if (type != SQL_TEXT && type != SQL_VARYING) {
            length = 64;  // room for any number or date as text
            builder->setCharSet(st, i, 0);
        }
        // SQL_VARYING + 1 is the nullable form, which gives every column a null indicator.
        builder->setType(st, i, SQL_VARYING + 1);
        builder->setLength(st, i, length);
        builder->setScale(st, i, 0);
    }
    return TOwned<IMessageMetadata>(builder->getMetadata(st));
}

// --------------------------------------------------------------- attachment

// The flags the server gives an attachment (compressed, encrypted); none
// when it does not say.
unsigned ConnectionFlags(IAttachment* attachment) {
    // The answer is laid out as the tag, a two-byte little-endian length, then that many bytes of
    // value.
    const unsigned char items[] = {fb_info_conn_flags, isc_info_end};
    unsigned char answer[16] = {};
    TQuietStatus status;
    attachment->getInfo(&status, sizeof items, items, sizeof answer, answer);
    if (status.Failed() || answer[0] != fb_info_conn_flags)
        return 0;
    const auto length = static_cast<short>(InfoInteger(answer + 1, 2));
    // A length outside 1..4 does not fit the unsigned result and is treated as no answer.
    if (length <= 0 || length > 4)
        return 0;
    return static_cast<unsigned>(InfoInteger(answer + 3, length));
}

TAttachmentState::TAttachmentState(const TConnectionParams& params) {
    const std::string server = params.Value("SERVER NAME");
    const std::string user = params.Value("USER NAME");
    const std::string password = params.Value("PASSWORD");
    // Whether to ask for wire compression is decided by AsksWireCompression from the server name
    // and the CEP_WIRE_COMPRESSION variable.
    const bool compress = AsksWireCompression(server, std::getenv("CEP_WIRE_COMPRESSION"));
    // The whole attach runs inside Call, so a failure in any builder step or in attachDatabase
    // comes out of the constructor as an exception.
    FHandle.Attach(Call([&](ThrowStatusWrapper* st) {
        TOwned<IXpbBuilder> dpb(
            Master()->getUtilInterface()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
        if (!user.empty())
            dpb->insertString(st, isc_dpb_user_name, user.c_str());
        if (!password.empty())
            dpb->insertString(st, isc_dpb_password, password.c_str());
        dpb->insertString(st, isc_dpb_lc_ctype, kCharSet);
        dpb->insertInt(st, isc_dpb_sql_dialect, kDialect);
        dpb->insertInt(st, isc_dpb_connect_timeout, kConnectTimeoutSeconds);
        if (compress)
            dpb->insertString(st, isc_dpb_config, "WireCompression=true");
        TOwned<IProvider> provider(Master()->getDispatcher());
        return provider->attachDatabase(st, server.c_str(), dpb->getBufferLength(st),
                                        dpb->getBuffer(st));
    }));
    // Cancel and Abort send their requests to this attachment until Close clears this pointer.
    FCancelTarget = FHandle.Get();
    FRemote = IsRemoteDatabase(server);
    if (compress)
        FWireCompressed = ConnectionFlags(FHandle.Get()) & isc_dpb_addr_flag_conn_compressed;
    if (FRemote)
        FWatch = std::make_unique<TServerWatch>(server, params, FHandle.Get(), FActivity);
}

IAttachment* TAttachmentState::Handle() const {
    // After Close the handle is gone, and any later use is reported as a lost connection, so
    // callers treat it like a dropped link.
    if (!FHandle)
        throw TDatabaseError("The connection was closed", {}, TDatabaseFailure::ConnectionLost);
    return FHandle.Get();
}

TFbTransaction TAttachmentState::StartTransaction(const TTransactionOptions& options) {
    const std::vector<unsigned char> tpb = TransactionParameters(options);
    IAttachment* attachment = Handle();
    return TFbTransaction(Server([&](ThrowStatusWrapper* st) {
        return attachment->startTransaction(st, static_cast<unsigned>(tpb.size()), tpb.data());
    }));
}

// Each caller gets a fresh key, and FHandles[key] creates an empty slot for its cursor, statement
// and transaction, which Close can then reach.
uint64_t TAttachmentState::AddHandles() {
    const uint64_t key = FNextKey++;
    FHandles[key];
    return key;
}

// Returns true when the cancel went through, and also when it failed for any reason other than
// isc_nothing_to_cancel. It returns false after Close, or when there was nothing running to
// cancel.
bool TAttachmentState::Cancel(int option) noexcept {
    // While this lock is held, Close cannot clear the target, so a cancel that has started
    // finishes on a live attachment.
    const std::lock_guard<std::mutex> lock(FCancelMutex);
    if (FCancelTarget == nullptr)
        return false;
    TQuietStatus status;
    FCancelTarget->cancelOperation(&status, option);
    if (!status.Failed())
        return true;
    return !status.Error().HasCode(isc_nothing_to_cancel);
}

void TAttachmentState::Abort() noexcept {
    // The embedded engine answers a cancel at once: there is no network to
    // stop waiting for.
    Cancel(FRemote ? fb_cancel_abort : fb_cancel_raise);
}

void TAttachmentState::Close() noexcept {
    // The watch is stopped first, so it is gone before the handles it could use are torn down.
    FWatch.reset();
    // Cursors and statements first: a cursor goes before its transaction.
    for (auto& [key, handles] : FHandles) {
        handles.cursor.Close();
        handles.statement.Reset();
    }
    // Each open transaction is rolled back and marked lostWithConnection, so a later use of it
    // reports that it went with its connection rather than that it had ended.
    for (auto& [key, handles] : FHandles) {
        if (handles.transaction) {
            handles.transaction.Rollback();
            handles.lostWithConnection = true;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(FCancelMutex);
        // The target is cleared under the lock, so a concurrent Cancel either finishes first or
        // finds no target. Only after that is the attachment detached.
        FCancelTarget = nullptr;
    }
    FHandle.Detach();
}

// ------------------------------------------------------------------ session

void TSession::Open(const TConnectionParams& params) {
    // Any earlier attachment is closed first. FParams is kept so that Attachment can reopen with
    // them after a later Close.
    Close();
    FParams = params;
    // The attach can take a long time, so it runs outside the lock; the finished object is only
    // published under the lock, for threads that cancel.
    auto opened = std::make_shared<TAttachmentState>(FParams);
    const std::lock_guard<std::mutex> lock(FMutex);
    FCurrent = std::move(opened);
}

void TSession::Close() noexcept {
    std::shared_ptr<TAttachmentState> closing;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // The pointer is taken out under the lock and the attachment closed outside it. Anyone
        // still holding the shared_ptr keeps a closed object, whose Handle then raises.
        closing = std::move(FCurrent);
    }
    if (closing)
        closing->Close();  // whoever still holds it finds it closed
}

void TSession::End() noexcept {
    Close();
    // Once ended, the session is never reopened by Attachment.
    FEnded = true;
}

const std::shared_ptr<TAttachmentState>& TSession::Attachment() {
    // Reopens lazily with the last parameters after a Close. It does not reopen after End, or when
    // no parameters were ever given.
    if (!FCurrent) {
        if (FEnded)
            throw TDatabaseError("The connection of this query no longer exists");
        if (FParams.lines.empty())
            throw TDatabaseError("The database connection is not open");
        Open(FParams);
    }
    return FCurrent;
}

// The pointer is copied under the lock, so the attachment stays alive for a cancelling thread even
// if Close runs at the same time.
std::shared_ptr<TAttachmentState> TSession::CurrentForCancel() const {
    const std::lock_guard<std::mutex> lock(FMutex);
    return FCurrent;
}

bool TSession::Cancel() noexcept {
    const std::shared_ptr<TAttachmentState> current = CurrentForCancel();
    return current && current->Cancel(fb_cancel_raise);
}

void TSession::Abort() noexcept {
    if (const std::shared_ptr<TAttachmentState> current = CurrentForCancel())
        current->Abort();
}

// ------------------------------------------------------------- transactions

TTxState::TTxState(std::shared_ptr<TAttachmentState> attachment, const TTransactionOptions& options)
    : FHandles(std::move(attachment)) {
    // The new transaction goes into this state's own handle slot on the attachment, which is where
    // Close can find it and roll it back.
    FHandles->transaction = FHandles.Attachment()->StartTransaction(options);
}

// Three cases: a live handle is returned; a transaction rolled back by Close raises
// ConnectionLost; one ended by Commit raises a plain error.
ITransaction* TTxState::Open() const {
    const THandles& handles = FHandles.Handles();
    if (handles.transaction)
        return handles.transaction.Get();
    if (handles.lostWithConnection)
        throw TDatabaseError("The transaction was rolled back when its connection closed", {},
                             TDatabaseFailure::ConnectionLost);
    throw TDatabaseError("The transaction has already ended");
}

void TTxState::Commit() {
    ITransaction* handle = Open();
    try {
        Attachment()->Server([&](ThrowStatusWrapper* st) { handle->commit(st); });
    } catch (const TDatabaseError&) {
        // A failed commit is rolled back, so the handle does not stay open after the error.
        FHandles->transaction.Rollback();
        throw;
    }
    FHandles->transaction.Forget();  // a committed transaction has released itself
}

void TTxState::CommitRetaining() {
    ITransaction* handle = Open();
    // Commits but keeps the same transaction handle open, so work can continue in it.
    Attachment()->Server([&](ThrowStatusWrapper* st) { handle->commitRetaining(st); });
}

// Accepts only a TFirebirdTransaction of this same attachment. One from another attachment goes
// through Open first, which raises the ended or lost-connection message when that applies;
// otherwise the generic message follows.
std::shared_ptr<TTxState> StateOn(TTransaction& transaction, const TAttachmentState* attachment) {
    auto* ours = dynamic_cast<TFirebirdTransaction*>(&transaction);
    if (ours != nullptr && ours->State()->Attachment().get() == attachment)
        return ours->State();
    if (ours != nullptr)
        ours->State()->Open();  // raises for one that ended with an earlier connection
    throw TDatabaseError("The transaction is not one of this connection's");
}

// --------------------------------------------------------------- connection

std::unique_ptr<TTransaction> TFirebirdConnection::StartTransaction(
    const TTransactionOptions& options) {
    // Calling Attachment here reopens the session when it had been closed.
    return std::make_unique<TFirebirdTransaction>(
        std::make_shared<TTxState>(FSession->Attachment(), options));
}

std::unique_ptr<TQuery> TFirebirdConnection::CreateQuery(TTransaction* transaction) {
    // A query made without a transaction gets nullptr and starts its own transaction on each call.
    return std::make_unique<TFirebirdQuery>(FSession,
                                            transaction ? StateOf(*transaction) : nullptr);
}

std::unique_ptr<TStatement> TFirebirdConnection::Prepare(std::string_view sql,
                                                         TTransaction& transaction) {
    return std::make_unique<TFirebirdStatement>(*StateOf(transaction), sql);
}

void TFirebirdConnection::Sweep() {
    const TConnectionParams& params = FSession->Params();
    const std::string server = params.Value("SERVER NAME");
    std::string service = "service_mgr";
    std::string database = server;
    // For a remote database, everything up to and including the first colon is moved onto the
    // service name, and the rest is the path on the server. Example: host:/data/cep.fdb gives
    // service host:service_mgr and database /data/cep.fdb.
    if (IsRemoteDatabase(server)) {
        const std::size_t colon = server.find(':');
        service = server.substr(0, colon + 1) + service;
        database = server.substr(colon + 1);
    }
    Call([&](ThrowStatusWrapper* st) {
        IUtil* util = Master()->getUtilInterface();
        TOwned<IXpbBuilder> attach(util->getXpbBuilder(st, IXpbBuilder::SPB_ATTACH, nullptr, 0));
        const std::string user = params.Value("USER NAME");
        const std::string password = params.Value("PASSWORD");
        if (!user.empty())
            attach->insertString(st, isc_spb_user_name, user.c_str());
        if (!password.empty())
            attach->insertString(st, isc_spb_password, password.c_str());
        TOwned<IProvider> provider(Master()->getDispatcher());
        TOwned<IService> manager(provider->attachServiceManager(
            st, service.c_str(), attach->getBufferLength(st), attach->getBuffer(st)));
        TOwned<IXpbBuilder> start(util->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0));
        start->insertTag(st, isc_action_svc_repair);
        start->insertString(st, isc_spb_dbname, database.c_str());
        start->insertInt(st, isc_spb_options, isc_spb_rpr_sweep_db);
        manager->start(st, start->getBufferLength(st), start->getBuffer(st));
        // The service says it is done with an empty line of output.
        const unsigned char items[] = {isc_info_svc_line};
        unsigned char answer[1024];
        // Polls the service for output lines; Sweep returns only when the answer is no longer a
        // line or the line is empty.
        for (;;) {
            manager->query(st, 0, nullptr, sizeof items, items, sizeof answer, answer);
            if (answer[0] != isc_info_svc_line)
                break;
            // The line length is two bytes, little-endian, right after the tag.
            const unsigned length = answer[1] | answer[2] << 8;
            if (length == 0)
                break;
        }
        manager->detach(st);
        manager.Take();
    });
}

std::vector<std::string> TFirebirdConnection::ListUserTables() {
    // A query made without a transaction, so the listing reads in a read-only transaction of its
    // own.
    std::unique_ptr<TQuery> query = CreateQuery(nullptr);
    // System tables and views are left out, so only user tables are named.
    query->OpenSelect(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
        "ORDER BY RDB$RELATION_NAME");
    std::vector<std::string> names;
    for (; !query->AtEnd(); query->Next())
        names.push_back(RightTrimmed(query->ColumnText("RDB$RELATION_NAME")));
    return names;
}

int32_t TFirebirdConnection::CountRecords(std::string_view table) {
    // When a move is recorded for this very table, its stored count is returned without asking the
    // engine.
    if (FMove && table == FMove->source)
        return FMove->count;
    try {
        std::unique_ptr<TQuery> query = CreateQuery(nullptr);
        query->OpenSelect("SELECT COUNT(*) AS N FROM " + std::string(table));
        // A value of -1 stands for a count that could not be had, both when no row comes back and
        // when the engine fails.
        return query->AtEnd() ? -1 : std::stoi(query->ColumnText("N"));
    } catch (const TDatabaseError&) {
        return -1;  // the engine cannot count it
    }
}

TProgressHook TFirebirdConnection::ProgressHook(int type) const {
    const auto it = FHooks.find(type);
    // An empty hook is returned when none is set for the type.
    return it == FHooks.end() ? TProgressHook{} : it->second;
}

void TFirebirdConnection::SetProgressHook(int type, const TProgressHook& hook) {
    // A hook without a function removes the entry, so one call both sets and clears.
    if (hook.function == nullptr)
        FHooks.erase(type);
    else
        FHooks[type] = hook;
}

// -------------------------------------------------------------------- query

void TFirebirdQuery::RunStatement(std::string_view sql) {
    // Any open select on this query is closed first, because a query holds at most one result.
    CloseSelect();
    const std::string text(sql);
    auto run = [&](TAttachmentState& attachment, ITransaction* transaction) {
        IAttachment* handle = attachment.Handle();
        attachment.Server([&](ThrowStatusWrapper* st) {
            handle->execute(st, transaction, 0, text.c_str(), kDialect, nullptr, nullptr, nullptr,
                            nullptr);
        });
    };
    // With the caller's transaction, the statement runs in it and the caller commits. Without one,
    // it runs in a transaction of its own with default options, committed right after.
    if (FTransaction) {
        ITransaction* transaction = FTransaction->Open();
        run(*FTransaction->Attachment(), transaction);
        return;
    }
    TTxState own(FSession->Attachment(), {});
    run(*own.Attachment(), own.Open());
    own.Commit();
}

void TFirebirdQuery::OpenSelect(std::string_view sql) {
    CloseSelect();
    const std::string text(sql);
    try {
        ITransaction* transaction = nullptr;
        if (FTransaction) {
            transaction = FTransaction->Open();
            FSelect.emplace(FTransaction->Attachment());
        } else {
            // Without the caller's transaction, the select reads in a read-only transaction of its
            // own, held in FSelect with the cursor and ended by CloseSelect.
            TTransactionOptions readOnly;
            readOnly.readOnly = true;
            FSelect.emplace(FSession->Attachment());
            THandles& own = FSelect->Handles();
            own.transaction = FSelect->Attachment()->StartTransaction(readOnly);
            transaction = own.transaction.Get();
        }
        THandles& select = FSelect->Handles();
        TAttachmentState& attachment = *FSelect->Attachment();
        IAttachment* handle = attachment.Handle();
        attachment.Server([&](ThrowStatusWrapper* st) {
            select.statement =
                TOwned<IStatement>(handle->prepare(st, transaction, 0, text.c_str(), kDialect, 0));
            // Every column is read as text.
            TOwned<IMessageMetadata> described(select.statement->getOutputMetadata(st));
            const unsigned count = described->getCount(st);
            FNames.clear();
            for (unsigned i = 0; i < count; ++i) {
                // A column is named by its alias when it has one, else by its field name, trimmed
                // of padding, so ColumnText finds an expression by its AS name.
                const char* alias = described->getAlias(st, i);
                FNames.push_back(
                    RightTrimmed(alias != nullptr && *alias ? alias : described->getField(st, i)));
            }
            FMetadata = TextMetadata(st, described.Get());
            // One buffer holds a whole row, and each fetch overwrites it.
            FRow.assign(FMetadata->getMessageLength(st), 0);
            select.cursor.Open(select.statement->openCursor(st, transaction, nullptr, nullptr,
                                                            FMetadata.Get(), 0));
        });
        // The first row is fetched at once, so AtEnd right after OpenSelect tells whether the
        // result is empty.
        Fetch();
    } catch (const TDatabaseError&) {
        // A failure anywhere, including the first fetch, leaves the query closed with AtEnd true
        // before the error is passed on.
        CloseSelect();
        throw;
    }
}

void TFirebirdQuery::Fetch() {
    TFbCursor& cursor = FSelect->Handles().cursor;
    FAtEnd = FSelect->Attachment()->Server([&](ThrowStatusWrapper* st) {
        // Any result other than RESULT_OK means there are no more rows.
        return cursor->fetchNext(st, FRow.data()) != IStatus::RESULT_OK;
    });
}

void TFirebirdQuery::Next() {
    // Once the result is at its end, Next does nothing.
    if (!HasRow())
        return;
    Fetch();
}

// An exact match wins; failing that, names are compared ignoring case, so n finds N. When two
// columns match, the first one is used.
unsigned TFirebirdQuery::ColumnIndex(std::string_view column) const {
    for (unsigned i = 0; i < FNames.size(); ++i)
        if (FNames[i] == column)
            return i;
    for (unsigned i = 0; i < FNames.size(); ++i)
        if (FNames[i].size() == column.size() &&
            std::equal(column.begin(), column.end(), FNames[i].begin(),
                       [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
            return i;
    throw TDatabaseError("Column " + std::string(column) + " not found", {},
                         TDatabaseFailure::UnknownObject);
}

bool TFirebirdQuery::ColumnIsNull(std::string_view column) const {
    if (!HasRow())
        throw TDatabaseError("No current row");
    const unsigned i = ColumnIndex(column);
    return Call([&](ThrowStatusWrapper* st) {
        // The null indicator is a short at the column's null offset in the row buffer, and any
        // nonzero value means NULL.
        return *reinterpret_cast<const short*>(&FRow[FMetadata->getNullOffset(st, i)]) != 0;
    });
}

std::string TFirebirdQuery::ColumnText(std::string_view column) const {
    // NULL and an empty string both come back as empty text, and only ColumnIsNull tells them
    // apart.
    if (ColumnIsNull(column))
        return {};
    const unsigned i = ColumnIndex(column);
    const unsigned offset =
        Call([&](ThrowStatusWrapper* st) { return FMetadata->getOffset(st, i); });
    unsigned short length;
    // A VARYING value is a two-byte length followed by its bytes; memcpy reads the length even
    // where it is not aligned.
    std::memcpy(&length, &FRow[offset], sizeof length);
    return std::string(reinterpret_cast<const char*>(&FRow[offset + sizeof length]), length);
}

void TFirebirdQuery::CloseSelect() {
    // The cursor, the statement and a transaction of its own (read only:
    // ending it is all there is to do) go back to the attachment.
    FSelect.reset();
    FMetadata.Reset();
    FAtEnd = true;
}

// ---------------------------------------------------------------- statement

TFirebirdStatement::TFirebirdStatement(const TTxState& transaction, std::string_view sql)
    : FHandles(transaction.Attachment()) {
    // Prepares the SQL once on the transaction's attachment and lays out a text buffer for its
    // parameters, and Execute reuses both for each call.
    const std::string text(sql);
    ITransaction* handle = transaction.Open();
    TAttachmentState& attachment = *FHandles.Attachment();
    IAttachment* attached = attachment.Handle();
    TOwned<IStatement>& statement = FHandles->statement;
    attachment.Server([&](ThrowStatusWrapper* st) {
        statement = TOwned<IStatement>(attached->prepare(st, handle, 0, text.c_str(), kDialect, 0));
        // Every parameter takes text.
        TOwned<IMessageMetadata> described(statement->getInputMetadata(st));
        const unsigned count = described->getCount(st);
        FMetadata = TextMetadata(st, described.Get());
        for (unsigned i = 0; i < count; ++i)
            FParams.push_back({FMetadata->getOffset(st, i), FMetadata->getNullOffset(st, i),
                               FMetadata->getLength(st, i)});
        FBuffer.assign(FMetadata->getMessageLength(st), 0);
    });
}

void TFirebirdStatement::Execute(TTransaction& transaction,
                                 const std::vector<std::string_view>& values) {
    IStatement* statement = FHandles->statement.Get();
    // Close resets the statement held in the attachment's slot, and a statement used after that
    // reports a lost connection.
    if (statement == nullptr)
        throw TDatabaseError("The statement was released when its connection closed", {},
                             TDatabaseFailure::ConnectionLost);
    if (values.size() != FParams.size())
        throw TDatabaseError("The statement takes " + std::to_string(FParams.size()) +
                             " values, not " + std::to_string(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TParam& param = FParams[i];
        // Example: a parameter of length 8 takes "12345678" but refuses a nine-character value
        // before anything is sent.
        if (values[i].size() > param.length)
            throw TDatabaseError("A value is longer than its parameter", {},
                                 TDatabaseFailure::DataRejected);
        const auto length = static_cast<unsigned short>(values[i].size());
        std::memcpy(&FBuffer[param.offset], &length, sizeof length);
        if (length > 0)  // an empty view may carry no pointer at all
            std::memcpy(&FBuffer[param.offset + sizeof length], values[i].data(), length);
        const short notNull = 0;
        // Every parameter is marked not null, so an empty value goes to the engine as an empty
        // string, never as NULL.
        std::memcpy(&FBuffer[param.nullOffset], &notNull, sizeof notNull);
    }
    TAttachmentState& attachment = *FHandles.Attachment();
    // The transaction has to belong to the attachment the statement was prepared on, and StateOn
    // raises otherwise.
    ITransaction* handle = StateOn(transaction, &attachment)->Open();
    attachment.Server([&](ThrowStatusWrapper* st) {
        statement->execute(st, handle, FMetadata.Get(), FBuffer.data(), nullptr, nullptr);
    });
}

}  // namespace firebird

std::unique_ptr<TConnection> CreateFirebirdConnection() {
    return std::make_unique<firebird::TFirebirdConnection>();
}

void ShutdownFirebird() noexcept {
    Firebird::IMaster* master = firebird::LoadMaster();
    // Without a loaded client library there is no engine to stop.
    if (master == nullptr)
        return;  // no engine, nothing to stop
    firebird::TQuietStatus status;
    firebird::TOwned<Firebird::IProvider> provider(master->getDispatcher());
    // Errors from the shutdown are taken by a quiet status and dropped, which keeps the function
    // noexcept.
    provider->shutdown(&status, 0, fb_shutrsn_app_stopped);
}

std::string EngineProblem() {
    return firebird::LibraryProblem();
}

}  // namespace cep
