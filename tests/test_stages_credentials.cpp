// The connection over TCP with the users of the private server, each chosen
// from the database's file name.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/Credentials.h"
#include "database/firebird/FirebirdConnection.h"
#include "tests/TestDatabase.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using namespace cep;

namespace {

// Runs a one-value SELECT and returns its column V as text. An empty result yields "<no row>", so
// a missing row fails a comparison visibly instead of matching an empty string.
std::string Scalar(TConnection& connection, const std::string& sql) {
    std::unique_ptr<TQuery> query = connection.CreateQuery();
    query->OpenSelect(sql);
    return query->AtEnd() ? std::string("<no row>") : query->ColumnText("V");
}

std::string CurrentUser(TConnection& connection) {
    std::string user = Scalar(connection, "SELECT CURRENT_USER AS V FROM RDB$DATABASE");
    // CURRENT_USER can come back blank-padded, so everything after the last non-blank is erased:
    // "SYSDBA  " keeps indices 0..5. An all-blank value gives npos, npos + 1 wraps to 0, and the
    // whole string is erased.
    user.erase(user.find_last_not_of(' ') + 1);
    return user;
}

// CURRENT_CONNECTION is the attachment's number on the server, so two different values show that a
// second connect made a new attachment rather than keeping the old one.
std::string ConnectionId(TConnection& connection) {
    return Scalar(connection, "SELECT CURRENT_CONNECTION AS V FROM RDB$DATABASE");
}

// ------------------------------------------------------------ connection

class ConnectDatabaseTcp : public ::testing::Test {
  protected:
    // A database on the private server, owned by the user its name selects.
    std::string MakeServerDatabase(const std::string& prefix) {
        // Each database is kept in FDatabases so it outlives every connect in the test and is
        // released only in TearDown.
        FDatabases.push_back(std::make_unique<test::TTestDatabase>(test::TWhere::Tcp, "", prefix));
        return FDatabases.back()->Database();
    }
    void TearDown() override {
        // The connection is dropped before the databases are cleared, so no attachment is still
        // open on a database while it is released.
        FConnection.reset();
        FDatabases.clear();
    }

    // One connection serves every case of a test; each ConnectDatabase call on it replaces what it
    // held before.
    std::unique_ptr<TConnection> FConnection = CreateFirebirdConnection();
    std::vector<std::unique_ptr<test::TTestDatabase>> FDatabases;
};

TEST_F(ConnectDatabaseTcp, EachFileNameLogsInAsItsUser) {
    const struct {
        const char* name;
        const char* user;
    } cases[] = {
        {"lumexbd", "LUMEX_APP"},
        {"VortanBD", "VORTAN_APP"},
        {"quelmar", "SYSDBA"},
    };
    for (const auto& c : cases) {
        const std::string database = MakeServerDatabase(c.name);
        // An ASSERT failing inside the helper only leaves the helper, so the fatal failure is
        // checked here to stop the loop.
        ASSERT_FALSE(HasFatalFailure());
        const TCredentials credentials = ChooseCredentials(database);
        // The user comes from the file name alone: "VortanBD" in mixed case still gives
        // VORTAN_APP, and a prefix with no user of its own gives SYSDBA.
        ASSERT_EQ(credentials.user, c.user) << database;
        ASSERT_TRUE(ConnectDatabase(*FConnection, database, credentials.user, credentials.password))
            << database;
        EXPECT_EQ(CurrentUser(*FConnection), c.user);
        // The parameters are kept as exactly three lines in this order: server name, user name,
        // password.
        EXPECT_EQ(
            FConnection->Params().lines,
            (std::vector<std::string>{"SERVER NAME=" + database, "USER NAME=" + credentials.user,
                                      "PASSWORD=" + credentials.password}));
    }
}

TEST_F(ConnectDatabaseTcp, ConnectingAgainReopens) {
    const std::string database = MakeServerDatabase("lumexbd");
    ASSERT_FALSE(HasFatalFailure());
    const TCredentials lumex = ChooseCredentials(database);
    ASSERT_TRUE(ConnectDatabase(*FConnection, database, lumex.user, lumex.password));
    const std::string first = ConnectionId(*FConnection);
    ASSERT_TRUE(ConnectDatabase(*FConnection, database, lumex.user, lumex.password));
    // Connecting again with the same parameters still gives a new connection number, so the open
    // attachment is closed and reopened, not reused.
    EXPECT_NE(ConnectionId(*FConnection), first);

    // The new parameters are used, not the open connection's.
    ASSERT_TRUE(ConnectDatabase(*FConnection, database, "SYSDBA", "corvinale"));
    EXPECT_EQ(CurrentUser(*FConnection), "SYSDBA");
}

TEST_F(ConnectDatabaseTcp, FailuresGiveFalseAndLeaveItClosed) {
    const std::string database = MakeServerDatabase("lumexbd");
    ASSERT_FALSE(HasFatalFailure());
    const TCredentials lumex = ChooseCredentials(database);
    // A loopback address on a closed port, in the "host/port:path" form, gives a server that
    // cannot be reached.
    const std::string unreachable = "127.0.0.1/" + std::to_string(test::ClosedPort()) + ":" +
                                    test::ServerDbDir() + "/lumexbd_fail.fdb";
    const struct {
        std::string path, user, password;
    } failures[] = {
        {database, lumex.user, "wrong"},
        {database, "VORTAN_APP", lumex.password},  // another user's password
        {unreachable, lumex.user, lumex.password},
        {test::ServerAddress() + ":" + test::ServerDbDir() + "/lumexbd_none.fdb", lumex.user,
         lumex.password},
    };
    for (const auto& f : failures) {
        // Open first: a failed connect must not leave the earlier one open.
        ASSERT_TRUE(ConnectDatabase(*FConnection, database, lumex.user, lumex.password));
        // connected starts true, so if ConnectDatabase throws, the EXPECT_FALSE below fails as
        // well as the NO_THROW check.
        bool connected = true;
        std::string reason;
        EXPECT_NO_THROW(connected =
                            ConnectDatabase(*FConnection, f.path, f.user, f.password, &reason))
            << f.path << " " << f.user;
        EXPECT_FALSE(connected) << f.path << " " << f.user;
        // The connection opened just before this attempt is closed, not kept.
        EXPECT_FALSE(FConnection->IsConnected());
        // The engine's reason is kept for the message's detail.
        EXPECT_FALSE(reason.empty()) << f.path << " " << f.user;
    }
}

}  // namespace
