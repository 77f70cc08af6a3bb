// The Firebird engine layer against real databases: embedded files and the
// private server over TCP, each in dialect 1 and dialect 3.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/ScopeExit.h"
#include "database/firebird/FirebirdConnection.h"
#include "tests/SilentServer.h"
#include "tests/TestDatabase.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using namespace cep;

namespace {

// One run target for the parameterised suite: where the database lives and the SQL dialect it is
// created with.
struct TTarget {
    test::TWhere where;
    int dialect;
};

// gtest calls this to print the parameter in failure messages, which would otherwise show raw
// bytes.
void PrintTo(const TTarget& target, std::ostream* out) {
    *out << (target.where == test::TWhere::Tcp ? "TCP" : "embedded") << ", dialect "
         << target.dialect;
}

// Builds the test-name suffix, e.g. "TcpDialect3"; gtest accepts only letters, digits and
// underscores here, unlike the free text of PrintTo.
std::string TargetName(const ::testing::TestParamInfo<TTarget>& info) {
    return std::string(info.param.where == test::TWhere::Tcp ? "Tcp" : "Embedded") + "Dialect" +
           std::to_string(info.param.dialect);
}

TConnectionParams Params(const std::string& server, const std::string& user,
                         const std::string& password) {
    return {{"SERVER NAME=" + server, "USER NAME=" + user, "PASSWORD=" + password}};
}

class EngineTest : public ::testing::TestWithParam<TTarget> {
  protected:
    // Each test gets a new database in the target's dialect, a connection opened as SYSDBA and a
    // default query on it, so no test sees rows left by another.
    void SetUp() override {
        FTarget = std::make_unique<test::TTestDatabase>(
            GetParam().where, "--dialect " + std::to_string(GetParam().dialect));
        FConnection = CreateFirebirdConnection();
        FConnection->OpenConnection(FTarget->Sysdba());
        FQuery = FConnection->CreateQuery();
    }
    // Releases in reverse order of creation: the query before its connection, the connection
    // before the database it is attached to.
    void TearDown() override {
        FQuery.reset();
        FConnection.reset();
        FTarget.reset();
    }

    // Counts through the connection itself, not through any transaction a test has open; the
    // transaction test relies on this to show what others see.
    int Count(const std::string& table) { return FConnection->CountRecords(table); }

    std::unique_ptr<test::TTestDatabase> FTarget;
    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TQuery> FQuery;
};

// Double-quoted text must act as a string literal, both when stored and when compared; it is
// expected in dialect 3 too, where Firebird itself reads double quotes as identifiers.
TEST_P(EngineTest, DoubleQuotedTextIsAStringLiteral) {
    FQuery->RunStatement(
        "INSERT INTO QUELMAR_INI (ID_ITEM, TX_DESCRICAO) VALUES (\"DT_ATU_CEP\", '01/02/2018')");
    FQuery->RunStatement("INSERT INTO QUELMAR_INI (ID_ITEM, TX_DESCRICAO) VALUES ('OTHER', 'x')");
    FQuery->OpenSelect("SELECT TX_DESCRICAO FROM QUELMAR_INI WHERE ID_ITEM = \"DT_ATU_CEP\"");
    // ASSERT, so ColumnText is never asked of a select that has no row.
    ASSERT_FALSE(FQuery->AtEnd());
    EXPECT_EQ(FQuery->ColumnText("TX_DESCRICAO"), "01/02/2018");
    // Only one row matches the quoted value, so one step reaches the end.
    FQuery->Next();
    EXPECT_TRUE(FQuery->AtEnd());
    FQuery->CloseSelect();

    FQuery->OpenSelect(
        "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME = \"IDX_CEPS_LOGR\"");
    EXPECT_FALSE(FQuery->AtEnd());
    // A new OpenSelect is issued over the previous one without closing it first.
    FQuery->OpenSelect(
        "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME = \"IDX_MISSING\"");
    EXPECT_TRUE(FQuery->AtEnd());
}

TEST_P(EngineTest, AlterIndexSwitchesItOffAndOn) {
    // Reads the flag fresh each time; COALESCE turns a NULL flag into 0, and the value is compared
    // as text because ColumnText returns text.
    auto inactive = [&] {
        FQuery->OpenSelect(
            "SELECT COALESCE(RDB$INDEX_INACTIVE, 0) AS OFF FROM RDB$INDICES "
            "WHERE RDB$INDEX_NAME = 'IDX_CEPS_MUNIC'");
        EXPECT_FALSE(FQuery->AtEnd());
        const std::string value = FQuery->ColumnText("OFF");
        FQuery->CloseSelect();
        return value == "1";
    };
    EXPECT_FALSE(inactive());
    FQuery->RunStatement("ALTER INDEX IDX_CEPS_MUNIC INACTIVE");
    EXPECT_TRUE(inactive());
    FQuery->RunStatement("ALTER INDEX IDX_CEPS_MUNIC ACTIVE");
    EXPECT_FALSE(inactive());
}

TEST_P(EngineTest, RefusedRowsSayTheirKindInTheServersOwnWords) {
    // This row makes the first case below a duplicate key.
    FQuery->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('250023', 'A')");
    const struct Case {
        const char* sql;
        TDatabaseFailure failure;
    } cases[] = {
        {"INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('250023', 'B')",
         TDatabaseFailure::KeyViolation},
        {"INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('1234567', 'C')",
         TDatabaseFailure::DataRejected},
    };
    for (const Case& c : cases) {
        try {
            FQuery->RunStatement(c.sql);
            // ADD_FAILURE rather than FAIL, so the loop still tries the remaining cases.
            ADD_FAILURE() << "accepted: " << c.sql;
        } catch (const TDatabaseError& e) {
            EXPECT_EQ(e.Failure(), c.failure) << e.what();
            EXPECT_TRUE(e.IsRowRefused()) << e.what();
            EXPECT_FALSE(e.Codes().empty());
            // The message is the server's, with nothing of ours in front.
            EXPECT_EQ(std::string(e.what()).rfind("Key violation", 0), std::string::npos)
                << e.what();
        }
    }
    // Only the row inserted first is left: neither refused statement stored anything.
    EXPECT_EQ(Count("TAB_MUNI"), 1);
}

TEST_P(EngineTest, StatementOnClosedConnectionReopensIt) {
    FConnection->CloseConnection();
    EXPECT_FALSE(FConnection->IsConnected());
    // The closed connection is opened again by the statement itself, and likewise by the
    // OpenSelect below.
    FQuery->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('1', 'A')");
    EXPECT_TRUE(FConnection->IsConnected());
    FConnection->CloseConnection();
    FQuery->OpenSelect("SELECT NM_MUNIC FROM TAB_MUNI");
    ASSERT_FALSE(FQuery->AtEnd());
    // The name comes back blank-padded to 30 characters: "A" and 29 blanks.
    EXPECT_EQ(FQuery->ColumnText("NM_MUNIC"), "A" + std::string(29, ' '));
}

TEST_P(EngineTest, ListsUserTablesOnly) {
    // System tables are left out, and the names are expected in alphabetical order.
    EXPECT_EQ(FConnection->ListUserTables(),
              (std::vector<std::string>{"QUELMAR_INI", "TAB_CEP", "TAB_MUNI"}));
}

TEST_P(EngineTest, TransactionCommitsOrRollsBack) {
    {
        auto work = FConnection->StartTransaction();
        auto query = FConnection->CreateQuery(work.get());
        query->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('1', 'A')");
        query->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('2', 'B')");
        // Not seen by others before the commit.
        EXPECT_EQ(Count("TAB_MUNI"), 0);
        work->Commit();
        EXPECT_FALSE(work->IsOpen());
        // After the commit the transaction is closed, so its query raises instead of running
        // outside any transaction.
        EXPECT_THROW(query->RunStatement("DELETE FROM TAB_MUNI"), TDatabaseError);
    }
    EXPECT_EQ(Count("TAB_MUNI"), 2);
    {
        // Left without a commit: rolled back.
        auto work = FConnection->StartTransaction();
        auto query = FConnection->CreateQuery(work.get());
        query->RunStatement("DELETE FROM TAB_MUNI");
        query->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('3', 'C')");
        // A failed statement inside the transaction; the scope then ends without a commit, so the
        // delete and the insert of '3' are undone and two rows remain.
        EXPECT_THROW(query->RunStatement("INSERT INTO NO_SUCH_TABLE VALUES (1)"), TDatabaseError);
    }
    EXPECT_EQ(Count("TAB_MUNI"), 2);

    // A close loses the open work; its statements then raise, and the
    // connection itself works on.
    auto work = FConnection->StartTransaction();
    auto query = FConnection->CreateQuery(work.get());
    query->RunStatement("DELETE FROM TAB_MUNI");
    // Closing with a transaction still open: the transaction is lost, not committed.
    FConnection->CloseConnection();
    EXPECT_FALSE(work->IsOpen());
    try {
        query->RunStatement("DELETE FROM TAB_MUNI");
        FAIL() << "a statement ran in a lost transaction";
    } catch (const TDatabaseError& e) {
        // The failure kind tells a lost connection apart from a statement error.
        EXPECT_EQ(e.Failure(), TDatabaseFailure::ConnectionLost);
    }
    EXPECT_THROW(work->Commit(), TDatabaseError);
    // Count opens the connection again; the uncommitted delete did not stay.
    EXPECT_EQ(Count("TAB_MUNI"), 2);
}

TEST_P(EngineTest, FailedCommitLeavesTheConnectionUsable) {
    FQuery->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('1', 'SAME')");
    FQuery->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('2', 'SAME')");
    // A unique index over duplicates is built at the commit, which fails.
    auto work = FConnection->StartTransaction();
    auto query = FConnection->CreateQuery(work.get());
    query->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('3', 'C')");
    // The unique index is accepted here; the expected failure comes only at the commit.
    query->RunStatement("CREATE UNIQUE INDEX IDX_MUNI_NAME ON TAB_MUNI (NM_MUNIC)");
    EXPECT_THROW(work->Commit(), TDatabaseError);
    EXPECT_FALSE(work->IsOpen());
    // Nothing of it stayed, and the same connection goes on.
    EXPECT_EQ(Count("TAB_MUNI"), 2);
    // A new transaction on the same connection; no reopen is needed after the failed commit.
    auto next = FConnection->StartTransaction();
    FConnection->CreateQuery(next.get())
        ->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('4', 'D')");
    next->Commit();
    EXPECT_EQ(Count("TAB_MUNI"), 3);
}

// Parameters are bound, not pasted into the SQL, so a quote in a value needs no escaping.
TEST_P(EngineTest, PreparedStatementTakesTextValues) {
    auto work = FConnection->StartTransaction();
    auto insert =
        FConnection->Prepare("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES (?, ?)", *work);
    // Values are data: quotes, blanks, an empty text (never NULL), Latin-1.
    insert->Execute(*work, {"1", "D'ALIANCA"});
    insert->Execute(*work, {"2", ""});
    // A single Latin-1 byte, expected back unchanged in the names compared below.
    insert->Execute(*work, {"3", "S\xC3O PAULO"});
    try {
        insert->Execute(*work, {"1", "AGAIN"});
        FAIL() << "duplicate accepted";
    } catch (const TDatabaseError& e) {
        EXPECT_TRUE(e.IsKeyViolation()) << e.what();
    }
    // Fewer values than placeholders raises instead of sending NULL for the missing one.
    EXPECT_THROW(insert->Execute(*work, {"4"}), TDatabaseError);  // one value short
    // A statement that cannot be prepared leaves nothing of it behind: the
    // connection closes cleanly afterwards (the sanitizer run watches).
    EXPECT_THROW(FConnection->Prepare("INSERT INTO NO_SUCH_TABLE VALUES (?)", *work),
                 TDatabaseError);
    // The same statement in a later transaction.
    work->Commit();
    auto next = FConnection->StartTransaction();
    // A statement prepared in one transaction runs in another once the first has committed.
    insert->Execute(*next, {"5", "E"});
    next->Commit();
    auto query = FConnection->CreateQuery();
    query->OpenSelect("SELECT NM_MUNIC FROM TAB_MUNI ORDER BY ID_MUNIC");
    std::vector<std::string> names;
    for (; !query->AtEnd(); query->Next()) {
        EXPECT_FALSE(query->ColumnIsNull("NM_MUNIC"));
        // Only the first ten characters are compared because the column is blank-padded; the empty
        // text comes back as ten blanks and not NULL.
        names.push_back(query->ColumnText("NM_MUNIC").substr(0, 10));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"D'ALIANCA ", "          ", "S\xC3O PAULO ",
                                               "E         "}));
    FConnection->CloseConnection();
}

TEST_P(EngineTest, ProtectedTableKeepsOtherWritersOut) {
    TTransactionOptions claim;
    claim.protectedTables = {"TAB_CEP"};
    // One second of waiting, so the second reservation fails soon with a lock conflict rather than
    // hanging.
    claim.lockTimeout = 1;
    auto held = FConnection->StartTransaction(claim);
    auto other = CreateFirebirdConnection();
    other->OpenConnection(FTarget->Sysdba());
    try {
        // Another connection asking for the same protected table while `held` is open.
        other->StartTransaction(claim);
        FAIL() << "a second reservation was granted";
    } catch (const TDatabaseError& e) {
        EXPECT_EQ(e.Failure(), TDatabaseFailure::LockConflict) << e.what();
    }
    // Others still read; the holder's own work on other tables goes on.
    EXPECT_EQ(other->CountRecords("TAB_CEP"), 0);
    // FQuery runs on the connection holding the reservation, writing to a table outside it.
    FQuery->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('1', 'A')");
    // The rollback gives up the reservation, so the same request from the other connection now
    // succeeds.
    held->Rollback();
    auto after = other->StartTransaction(claim);
    EXPECT_TRUE(after->IsOpen());
    after->Rollback();
    // Any wait in seconds is taken as given, also past what one byte holds.
    for (int seconds : {127, 128, 255, 3600}) {
        claim.lockTimeout = seconds;
        // The transaction is a temporary, ended at the end of the statement without a commit, so
        // it does not hold the table against the next loop turn.
        EXPECT_TRUE(other->StartTransaction(claim)->IsOpen()) << seconds;
    }
}

// The cancel is sent once a second connection sees the statement running
// (the monitoring tables), so it strikes the statement, not an idle
// connection, however fast or slow the machine; the loop would run for
// minutes on its own.
TEST_P(EngineTest, CancelStopsALongStatement) {
    // About two billion steps, far longer than the test waits; only a cancel ends it early.
    const std::string longLoop =
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000000000) DO I = I + 1; END";
    // Atomic because the main thread sets it while the canceller reads it; sentWhileRunning and
    // watchFailure are plain and read only after join.
    std::atomic<bool> ended{false};
    bool sentWhileRunning = false;
    std::string watchFailure;
    std::thread canceller([&] {
        try {
            // The watcher uses its own connection, since FConnection is busy running the long
            // statement.
            auto watcher = CreateFirebirdConnection();
            watcher->OpenConnection(FTarget->Sysdba());
            auto query = watcher->CreateQuery();
            while (!ended) {
                // Each select in a transaction of its own: a fresh snapshot.
                query->OpenSelect(
                    "SELECT COUNT(*) AS N FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                    "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT STARTING WITH "
                    "'EXECUTE BLOCK'");
                // COUNT(*) arrives as text, hence stoi; other attachments' running EXECUTE BLOCK
                // statements are counted, the watcher's own statement excluded.
                const bool running = std::stoi(query->ColumnText("N")) > 0;
                query->CloseSelect();
                if (running) {
                    // Called from this thread while the main thread is still inside RunStatement
                    // on the same connection.
                    FConnection->Cancel();
                    sentWhileRunning = true;
                    // One cancel is enough; the thread ends here.
                    return;
                }
                // Polls every 10 ms until the statement shows up or the main thread sets `ended`.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } catch (const std::exception& e) {
            watchFailure = e.what();
            // Recorded first, so the test fails with the watcher's message even though the cancel
            // still ends the loop.
            FConnection->Cancel();  // stops the loop if it runs already
        }
    });
    try {
        FQuery->RunStatement(longLoop);
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const TDatabaseError& e) {
        EXPECT_EQ(e.Failure(), TDatabaseFailure::Cancelled) << e.what();
    }
    // Set only once RunStatement has returned, so a watcher that never saw the statement still
    // leaves its loop and join returns.
    ended = true;
    canceller.join();
    EXPECT_EQ(watchFailure, "");
    EXPECT_TRUE(sentWhileRunning);
    // The connection stays usable, and an idle cancel is harmless.
    FConnection->Cancel();
    // After an idle cancel the next statement still runs and commits normally.
    FQuery->RunStatement("INSERT INTO TAB_MUNI (ID_MUNIC, NM_MUNIC) VALUES ('1', 'A')");
    EXPECT_EQ(Count("TAB_MUNI"), 1);
}

// Four instances, the suffix of each test name coming from TargetName.
INSTANTIATE_TEST_SUITE_P(Targets, EngineTest,
                         ::testing::Values(TTarget{test::TWhere::Embedded, 1},
                                           TTarget{test::TWhere::Embedded, 3},
                                           TTarget{test::TWhere::Tcp, 1},
                                           TTarget{test::TWhere::Tcp, 3}),
                         TargetName);

// ------------------------------------------------------ connection failures

// The open gives up with an error and leaves the connection closed. How
// soon is the engine's connect timeout (kConnectTimeoutSeconds), not timed
// here: a hang would stop the test, not fail an assertion.
void ExpectFails(const std::string& server) {
    // A new connection each call, so an earlier failed open cannot affect this one.
    auto connection = CreateFirebirdConnection();
    EXPECT_THROW(connection->OpenConnection(Params(server, "SYSDBA", "corvinale")), TDatabaseError);
    EXPECT_FALSE(connection->IsConnected());
}

TEST(EngineConnect, SilentServerFails) {
    test::TSilentServer server;
    // The open is aimed at the port test::TSilentServer provides, with a file path that does not
    // exist.
    ExpectFails("127.0.0.1/" + std::to_string(server.Port()) + ":/tmp/none.fdb");
}

TEST(EngineConnect, ClosedPortFails) {
    // The port comes from test::ClosedPort(); the open is expected to fail and leave the
    // connection closed.
    ExpectFails("127.0.0.1/" + std::to_string(test::ClosedPort()) + ":/tmp/none.fdb");
}

TEST(EngineConnect, WrongPasswordFailsOverTcp) {
    const test::TTestDatabase target(test::TWhere::Tcp);
    const std::string& database = target.Database();
    auto connection = CreateFirebirdConnection();
    try {
        // A wrong password must fail with server codes attached and leave the same connection
        // object able to open again.
        connection->OpenConnection(Params(database, "SYSDBA", "wrong"));
        FAIL() << "wrong password accepted";
    } catch (const TDatabaseError& e) {
        EXPECT_FALSE(e.Codes().empty());
    }
    EXPECT_FALSE(connection->IsConnected());
    connection->OpenConnection(Params(database, "SYSDBA", "corvinale"));
    EXPECT_TRUE(connection->IsConnected());
    connection->CloseConnection();
}

TEST(EngineConnect, QueryOutlivingItsConnectionRaises) {
    const test::TTestDatabase target(test::TWhere::Embedded);
    auto connection = CreateFirebirdConnection();
    connection->OpenConnection(target.Sysdba());
    auto query = connection->CreateQuery();
    query->OpenSelect("SELECT 1 AS N FROM RDB$DATABASE");
    // The connection is destroyed while its query still has a select open; the query then reports
    // the end and raises on new statements.
    connection.reset();
    EXPECT_TRUE(query->AtEnd());
    EXPECT_THROW(query->RunStatement("DELETE FROM TAB_MUNI"), TDatabaseError);
}

TEST(EngineConnect, MissingFileFails) {
    auto connection = CreateFirebirdConnection();
    EXPECT_THROW(
        connection->OpenConnection(Params(test::TempDir() + "/missing.fdb", "SYSDBA", "corvinale")),
        TDatabaseError);
    EXPECT_FALSE(connection->IsConnected());
    // Nothing to reopen with: a statement raises instead of connecting anywhere.
    auto fresh = CreateFirebirdConnection();
    // A connection never opened has no settings to reopen with, so the statement raises.
    EXPECT_THROW(fresh->CreateQuery()->RunStatement("SELECT 1 FROM RDB$DATABASE"), TDatabaseError);
}

TEST(EngineConnect, WireCompressionIsAskedForAcrossANetworkOnly) {
    // `setting` stands for the environment value; nullptr means it is unset.
    struct TCase {
        const char* path;
        const char* setting;
        bool asks;
    };
    const TCase cases[] = {
        {"/srv/cep.fdb", nullptr, false},
        {"C:\\Dados\\CEP.FDB", nullptr, false},
        {"servidor:/srv/cep.fdb", nullptr, true},
        {"servidor/3051:C:\\Dados\\CEP.FDB", nullptr, true},
        {"10.0.0.7:/srv/cep.fdb", "", true},
        {"inet://servidor:3050//srv/cep.fdb", nullptr, true},
        {"localhost:/srv/cep.fdb", nullptr, false},
        {"LocalHost/3051:/srv/cep.fdb", nullptr, false},
        {"127.0.0.1/3051:/srv/cep.fdb", nullptr, false},
        {"[::1]/3051:/srv/cep.fdb", nullptr, false},
        {"inet://localhost/srv/cep.fdb", nullptr, false},
        {"127.0.0.1:/srv/cep.fdb", "1", true},
        {"servidor:/srv/cep.fdb", "0", false},
        {"/srv/cep.fdb", "1", false},
        {"servidor:/srv/cep.fdb", "yes", true},  // not a setting: the host decides
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AsksWireCompression(c.path, c.setting), c.asks)
            << c.path << " with " << (c.setting ? c.setting : "no setting");
}

// The server compresses when asked; the connection says so, and what goes
// through it is unchanged.
TEST(EngineConnect, CompressedConnectionCarriesTheSameValues) {
    // The variable is saved and restored by the scope guard, which also runs when an assertion
    // returns early, so later tests see the environment as it was.
    const char* before = std::getenv("CEP_WIRE_COMPRESSION");
    const std::string saved = before ? before : "";
    const TScopeExit restore([&] {
        if (before)
            ::setenv("CEP_WIRE_COMPRESSION", saved.c_str(), 1);
        else
            ::unsetenv("CEP_WIRE_COMPRESSION");
    });
    const test::TTestDatabase target(test::TWhere::Tcp);
    const test::TTestDatabase local(test::TWhere::Embedded);
    struct TCase {
        const test::TTestDatabase& database;
        const char* setting;
        bool compressed;
    };
    // The embedded database with "1" shows that the setting alone does not compress; a network
    // connection is needed too.
    for (const TCase& c :
         {TCase{target, "1", true}, TCase{target, "0", false}, TCase{local, "1", false}}) {
        ::setenv("CEP_WIRE_COMPRESSION", c.setting, 1);
        auto connection = CreateFirebirdConnection();
        connection->OpenConnection(c.database.Sysdba());
        EXPECT_EQ(connection->IsWireCompressed(), c.compressed) << c.database.Database();
        auto query = connection->CreateQuery();
        // A WIN1252 text with a non-ASCII byte, followed by 3000 padding characters, must arrive
        // unchanged whether or not compression is on.
        query->OpenSelect(
            "SELECT CAST('S\xC3O JO\xC3O' AS VARCHAR(20) CHARACTER SET WIN1252) "
            "|| LPAD('', 3000, 'X') AS T FROM RDB$DATABASE");
        EXPECT_EQ(query->ColumnText("T"), "S\xC3O JO\xC3O" + std::string(3000, 'X'));
        query->CloseSelect();
        connection->CloseConnection();
        // Once closed, the connection no longer reports compression.
        EXPECT_FALSE(connection->IsWireCompressed());
    }
}

}  // namespace
