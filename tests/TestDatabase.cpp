/*
 * Creates sample Firebird databases for the tests, either on a private server reached over TCP or
 * as plain local files, and deletes them afterwards. ServerFile reads the server's port from a
 * file under CEP_FBSERVER_DIR, and ServerAddress and ServerDbDir build the TCP address and the
 * folder that server's databases live in. The TTestDatabase constructor names the file after the
 * running test, removes any leftover and runs a shell script to build it; the destructor removes
 * the file again. A global gtest environment shuts the embedded engine down after all tests.
 */
#include "tests/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "database/firebird/FirebirdConnection.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace cep::test {

namespace {

// The embedded engine's threads end before the process does, so that nothing
// runs while the process (and a leak checker) winds down.
class TEngineShutdown : public ::testing::Environment {
  public:
    void TearDown() override { ShutdownFirebird(); }
};
// Registered at namespace scope, so it is in place before the tests run; gtest takes ownership of
// the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const kEngineShutdown =
    ::testing::AddGlobalTestEnvironment(new TEngineShutdown);

}  // namespace

static std::string ServerFile(const char* name) {
    const std::string path = std::string(CEP_FBSERVER_DIR) + "/" + name;
    std::ifstream in(path);
    std::string value;
    in >> value;
    // A missing or empty port file records a non-fatal failure but still returns the empty value,
    // so the caller builds an address with no port.
    if (value.empty())
        ADD_FAILURE() << "private server not running (no " << path << ")";
    return value;
}

std::string ServerAddress() {
    return "127.0.0.1/" + ServerFile("port");
}

std::string ServerDbDir() {
    return std::string(CEP_FBSERVER_DIR) + "/db";
}

TConnectionParams SysdbaParams(const std::string& database) {
    return {{"SERVER NAME=" + database, "USER NAME=SYSDBA", "PASSWORD=corvinale"}};
}

TTestDatabase::TTestDatabase(TWhere where, const std::string& options, const std::string& prefix,
                             const std::string& suffix) {
    // With prefix "p", suffix "_2" and test Suite.Name, the file is p_Suite.Name_2.fdb; an empty
    // prefix adds no underscore.
    const std::string name = (prefix.empty() ? "" : prefix + "_") + TestName() + suffix + ".fdb";
    if (where == TWhere::Tcp) {
        FFile = ServerDbDir() + "/" + name;
        FDatabase = ServerAddress() + ":" + FFile;
    } else {
        FFile = TempDir() + "/" + name;
        FDatabase = FFile;
    }
    fs::remove(FFile);
    fs::create_directories(fs::path(FFile).parent_path());  // a prefix may name folders
    const std::string command = std::string(CEP_SOURCE_DIR) + "/tools/make-sample-db.sh --force " +
                                options + " '" + FDatabase + "'";
    // A failing script is a non-fatal failure, so the test goes on against whatever file is there.
    EXPECT_EQ(Shell(command), 0) << command;
}

TTestDatabase::~TTestDatabase() {
    // The error_code overload keeps the destructor from throwing when the file is already gone.
    std::error_code ignored;
    fs::remove(FFile, ignored);
}

void TTestDatabase::Run(const std::string& sql) const {
    auto connection = CreateFirebirdConnection();
    connection->OpenConnection(Sysdba());
    connection->CreateQuery()->RunStatement(sql);
}

}  // namespace cep::test
