// Whole import runs against real databases: a small release of the real
// format, embedded and over TCP, completed, declined, cancelled at each bulk
// stage, and with the failures the run must survive without damage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "database/Merge.h"
#include "database/StagingTable.h"
#include "database/firebird/EngineSetup.h"
#include "database/firebird/FirebirdConnection.h"
#include "import/ImportRun.h"
#include "import/StagingLoad.h"
#include "tests/RecordingView.h"
#include "tests/TestDatabase.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using namespace cep;
using test::TRecordingView;
using TKind = TRecordingView::TKind;

namespace {

// As both programs do first thing: the client takes the character set of file
// names from the process once, at its first call.
const bool kEnginePrepared = (PrepareEngineEnvironment(), true);

std::string Pad(const std::string& s, std::size_t n) {
    return (s + std::string(n, ' ')).substr(0, n);
}

struct TCepRecord {
    std::string cep, kind, street, district, uf, muni, paf;
    std::string Line() const {
        return Pad(cep, 8) + Pad(kind, 10) + Pad(street, 70) + Pad(district, 60) + Pad(uf, 2) +
               Pad(muni, 5) + Pad(paf, 8) + "  ";
    }
};

// A small release in the data sets' format: `count` postal codes, 40 municipalities.
struct TRelease {
    std::vector<TCepRecord> ceps;
    std::vector<std::string> munis;  // lines

    static TRelease Of(int count) {
        TRelease release;
        std::vector<TCepRecord>& ceps = release.ceps;
        std::vector<std::string>& munis = release.munis;
        for (int i = 0; i < 40; ++i)
            munis.push_back(std::to_string(250023 + i * 17) + "CIDADE " +
                            std::string(1, 'A' + i % 26));
        for (int i = 0; i < count; ++i) {
            char cep[9];
            std::snprintf(cep, sizeof cep, "%08d", (i * 7919) % 99999989);
            ceps.push_back({cep, i % 3 ? "R" : "",
                            "RUA " + std::to_string(i) + (i == 7 ? " D'UNA" : ""),
                            i % 5 ? "CENTRO" : "", "SP", munis[i % 40].substr(0, 5), "21200010"});
        }
        return release;
    }
    void Write(const std::string& dir) const {
        std::ofstream cep(dir + "/TABCEP.txt", std::ios::binary);
        for (const TCepRecord& r : ceps)
            cep << r.Line() << "\r\n";
        std::ofstream muni(dir + "/TABMUNI.txt", std::ios::binary);
        for (const std::string& m : munis)
            muni << m << "\r\n";
    }
};

// The state of a target database, read through a connection of its own.
struct TSnapshot {
    std::map<std::string, std::string> cep;   // NU_CEP -> the other columns
    std::map<std::string, std::string> muni;  // ID_MUNIC -> NM_MUNIC
    std::vector<std::string> tables;
    std::string inactiveIndexes;
    std::string stamp;
    bool operator==(const TSnapshot&) const = default;

    static TSnapshot Of(const std::string& database) {
        auto connection = CreateFirebirdConnection();
        connection->OpenConnection(test::SysdbaParams(database));
        auto q = connection->CreateQuery();
        TSnapshot s;
        for (q->OpenSelect("SELECT * FROM TAB_CEP"); !q->AtEnd(); q->Next())
            s.cep[q->ColumnText("NU_CEP")] =
                q->ColumnText("ID_TIPO_LOGR") + "|" + q->ColumnText("TE_DESCRICAO_CEP") + "|" +
                q->ColumnText("NM_BAIRRO") + "|" + q->ColumnText("SG_UF") + "|" +
                q->ColumnText("ID_MUNI_PREV") + "|" + q->ColumnText("ID_PAF");
        try {
            for (q->OpenSelect("SELECT * FROM TAB_MUNI"); !q->AtEnd(); q->Next())
                s.muni[q->ColumnText("ID_MUNIC")] = q->ColumnText("NM_MUNIC");
        } catch (const TDatabaseError&) {
        }
        s.tables = connection->ListUserTables();
        for (q->OpenSelect("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_INACTIVE = 1 "
                           "ORDER BY 1");
             !q->AtEnd(); q->Next())
            s.inactiveIndexes += q->ColumnText("RDB$INDEX_NAME");
        for (q->OpenSelect("SELECT TX_DESCRICAO FROM QUELMAR_INI WHERE ID_ITEM = 'DT_ATU_CEP'");
             !q->AtEnd(); q->Next())
            s.stamp += q->ColumnText("TX_DESCRICAO");
        return s;
    }
};

// Runs `sql` from a connection of its own, as another program would, in a
// transaction that does not wait for anything another one holds; the
// engine's refusal, or "" when it went through and was committed.
std::string WriteNoWait(const std::string& database, const std::string& sql) {
    try {
        auto connection = CreateFirebirdConnection();
        connection->OpenConnection(test::SysdbaParams(database));
        TTransactionOptions noWait;
        noWait.lockTimeout = 0;
        auto transaction = connection->StartTransaction(noWait);
        connection->CreateQuery(transaction.get())->RunStatement(sql);
        transaction->Commit();
        return "";
    } catch (const TDatabaseError& e) {
        return e.what();
    }
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A run of a small release against a target database seeded with rows the
// release updates and rows it does not carry.
class TRunFixture : public ::testing::Test {
  protected:
    virtual test::TWhere Where() const { return test::TWhere::Embedded; }

    void SetUp() override {
        const std::string dir = test::TempDir();
        FWork = dir + "/work/";
        FReleaseDir = dir + "/release";
        fs::create_directories(FWork);
        fs::create_directories(FReleaseDir);
        FTarget = std::make_unique<test::TTestDatabase>(Where());
        FDatabase = FTarget->Database();
        Seed();
        FRelease.Write(FReleaseDir);
    }
    void TearDown() override {
        FRun.reset();
        FConnection.reset();
        FTarget.reset();
    }

    // Rows the database holds before the run: one code the release updates,
    // one it does not carry, and an old municipality.
    void Seed() {
        FTarget->Run("INSERT INTO TAB_CEP VALUES ('" + FRelease.ceps[3].cep +
                     "', 'AV', 'VELHA', 'X', 'RJ', '99999', '99999999')");
        FTarget->Run(
            "INSERT INTO TAB_CEP VALUES ('99999999', 'R', 'FORA', 'Y', 'MG', '12345', '12345678')");
        FTarget->Run("INSERT INTO TAB_MUNI VALUES ('999999', 'ANTIGA')");
    }

    TRunResult Run(TRecordingView& view) {
        FRun.reset();  // its work query belongs to the connection replaced here
        FConnection = CreateFirebirdConnection();
        FRun = std::make_unique<TRunContext>(*FConnection, view, FWork);
        if (FTimeOfDay)
            FRun->FClock = FTimeOfDay;
        TFolderDataSetSource source(FReleaseDir);
        TRunResult result = RunImport(*FRun, FDatabase, source);
        FConnection->CloseConnection();
        return result;
    }

    // Asks the running run to cancel.
    void Cancel() { FRun->FCancelRequested = true; }

    // TAB_CEP as the release makes it, for the seeded database.
    std::map<std::string, std::string> ExpectedCep() const {
        std::map<std::string, std::string> expected;
        expected["99999999"] =
            "R         |" + Pad("FORA", 70) + "|" + Pad("Y", 60) + "|MG|12345|12345678";
        for (const TCepRecord& r : FRelease.ceps)
            expected[r.cep] = Pad(r.kind, 10) + "|" + Pad(r.street, 70) + "|" +
                              Pad(r.district, 60) + "|" + r.uf + "|" + r.muni + "|" + r.paf;
        return expected;
    }

    void ExpectUntouched(const TSnapshot& before) {
        const TSnapshot after = TSnapshot::Of(FDatabase);
        EXPECT_EQ(after.cep, before.cep);
        EXPECT_EQ(after.muni, before.muni);
        EXPECT_EQ(after.stamp, before.stamp);
        EXPECT_EQ(after.inactiveIndexes, "");
        EXPECT_EQ(std::count(after.tables.begin(), after.tables.end(), "TAB_CEP_TEMP"), 0);
    }

    TRelease FRelease = TRelease::Of(500);
    std::unique_ptr<test::TTestDatabase> FTarget;
    std::string FWork, FReleaseDir, FDatabase;
    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TRunContext> FRun;
    /// The time of day the runs read, when not the system's.
    TClock FTimeOfDay;
};

// The same runs embedded and over TCP.
class RunTest : public TRunFixture, public ::testing::WithParamInterface<test::TWhere> {
  protected:
    test::TWhere Where() const override { return GetParam(); }
};

TEST_P(RunTest, CompletesThenAsksBeforeRepeating) {
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message;
    EXPECT_EQ(result.message.substr(0, 28), "500 Registros atualizados.\r\r");
    EXPECT_TRUE(view.Dialogs().empty());

    const TSnapshot after = TSnapshot::Of(FDatabase);
    EXPECT_EQ(after.cep, ExpectedCep());
    ASSERT_EQ(after.muni.size(), FRelease.munis.size());
    for (const std::string& m : FRelease.munis)
        EXPECT_EQ(Trimmed(after.muni.at(m.substr(0, 6))), m.substr(6));
    EXPECT_EQ(after.inactiveIndexes, "");
    EXPECT_EQ(after.stamp, "01/02/2018");
    EXPECT_EQ(std::count(after.tables.begin(), after.tables.end(), "TAB_CEP_TEMP"), 0);
    // The run's temporary files went with it.
    EXPECT_TRUE(fs::is_empty(FWork));

    // The same release again: asked, declined, nothing changes.
    TRecordingView again;
    const TRunResult second = Run(again);
    EXPECT_EQ(second.outcome, TRunOutcome::Stopped);
    EXPECT_EQ(second.reason, TStopReason::Declined);
    ASSERT_EQ(again.Dialogs().size(), 1u);
    EXPECT_EQ(again.Dialogs()[0].kind, TKind::Question);
    EXPECT_EQ(second.message.substr(0, 2), "\r\r");
    EXPECT_EQ(TSnapshot::Of(FDatabase).cep, after.cep);

    // Accepted: every record compared, none changed, and the summary says so.
    TRecordingView yes;
    yes.FAnswer = true;
    const TRunResult third = Run(yes);
    EXPECT_EQ(third.outcome, TRunOutcome::Completed) << third.message;
    EXPECT_EQ(third.merge.inserted + third.merge.updated, 0);
    EXPECT_EQ(third.message.rfind("500 Registros conferidos, nenhum alterado.\r\r", 0), 0u)
        << third.message;
    EXPECT_EQ(TSnapshot::Of(FDatabase), after);
}

TEST_P(RunTest, HoldsNothingWhileAskingAndTabCepOnlyFromTheMerge) {
    TRecordingView first;
    ASSERT_EQ(Run(first).outcome, TRunOutcome::Completed);

    // Another program writes TAB_CEP and TAB_MUNI, without waiting, while the
    // question is open and during both loads: nothing of the run is in its
    // way. Its row of TAB_CEP, one the release does not carry, stays as it
    // wrote it.
    std::vector<std::string> refusals;
    int writes = 0;
    const auto write = [&] {
        ++writes;
        const std::string value = "OUTRO " + std::to_string(writes);
        for (const std::string& sql :
             {"UPDATE TAB_CEP SET TE_DESCRICAO_CEP = '" + value + "' WHERE NU_CEP = '99999999'",
              "UPDATE TAB_MUNI SET NM_MUNIC = NM_MUNIC WHERE ID_MUNIC = '" +
                  FRelease.munis[0].substr(0, 6) + "'"})
            if (std::string refusal = WriteNoWait(FDatabase, sql); !refusal.empty())
                refusals.push_back(refusal);
    };
    TRecordingView view;
    view.FAnswer = true;
    view.FOnQuestion = write;
    view.FOnProcessMessages = [&](TRecordingView& v) {
        if (v.DispatchesDuring(v.Status()) == 1 &&
            (v.Status() == "Importando dados Munic\xEDpio..." ||
             v.Status() == "Importando dados para tabela tempor\xE1ria..."))
            write();
    };
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message << result.detail;
    EXPECT_EQ(writes, 3);
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    EXPECT_EQ(TSnapshot::Of(FDatabase).cep.at("99999999"),
              "R         |" + Pad("OUTRO 3", 70) + "|" + Pad("Y", 60) + "|MG|12345|12345678");
}

TEST_P(RunTest, MunicipalitiesOtherTablesReferToStay) {
    // The applications refer to municipalities: a customer of the old
    // municipality the release no longer lists, one of a municipality it
    // renames; a delete trigger of theirs refuses any delete but of '000000';
    // an update trigger counts the rows rewritten.
    for (const std::string& sql :
         {std::string("CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, "
                      "ID_MUNIC CHAR(6) REFERENCES TAB_MUNI (ID_MUNIC))"),
          std::string("INSERT INTO TAB_MUNI VALUES ('000000', 'SEM USO')"),
          std::string("INSERT INTO TAB_MUNI VALUES ('888888', 'PROTEGIDA')"),
          std::string("INSERT INTO TAB_MUNI VALUES ('") + FRelease.munis[1].substr(0, 6) +
              "', 'NOME VELHO')",
          std::string("INSERT INTO CLIENTE VALUES (1, '999999')"),
          std::string("INSERT INTO CLIENTE VALUES (2, '") + FRelease.munis[1].substr(0, 6) + "')",
          std::string("CREATE EXCEPTION E_MUNI_EM_USO 'municipio em uso'"),
          std::string("CREATE TABLE MUNI_ALTERADOS (N INTEGER)"),
          std::string("CREATE TRIGGER TAB_MUNI_BD FOR TAB_MUNI BEFORE DELETE AS BEGIN "
                      "IF (OLD.ID_MUNIC <> '000000') THEN EXCEPTION E_MUNI_EM_USO; END"),
          std::string("CREATE TRIGGER TAB_MUNI_AU FOR TAB_MUNI AFTER UPDATE AS BEGIN "
                      "INSERT INTO MUNI_ALTERADOS VALUES (1); END")})
        FTarget->Run(sql);
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message << result.detail;
    const TSnapshot after = TSnapshot::Of(FDatabase);
    EXPECT_EQ(after.muni.size(), FRelease.munis.size() + 2);  // 999999 and 888888 stayed
    EXPECT_EQ(Trimmed(after.muni.at("999999")), "ANTIGA");
    EXPECT_EQ(Trimmed(after.muni.at("888888")), "PROTEGIDA");
    EXPECT_EQ(after.muni.count("000000"), 0u);
    EXPECT_EQ(Trimmed(after.muni.at(FRelease.munis[1].substr(0, 6))), FRelease.munis[1].substr(6));
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].substr(0, 13), "2 munic\xEDpios ");

    // The same release again: no municipality row is written.
    FTarget->Run("DELETE FROM MUNI_ALTERADOS");
    TRecordingView again;
    again.FAnswer = true;
    EXPECT_EQ(Run(again).outcome, TRunOutcome::Completed);
    auto connection = CreateFirebirdConnection();
    connection->OpenConnection(test::SysdbaParams(FDatabase));
    auto query = connection->CreateQuery();
    query->OpenSelect("SELECT COUNT(*) AS N FROM MUNI_ALTERADOS");
    EXPECT_EQ(query->ColumnText("N"), "0");
}

TEST_P(RunTest, AccentedFolder) {
    test::TTestDatabase accented(Where(), {}, "\xC3\x81rea de Trabalho/S\xC3\xA3o Paulo/lumexbd");
    FDatabase = accented.Database();
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message << result.detail;
    EXPECT_EQ(TSnapshot::Of(FDatabase).stamp, "01/02/2018");
}

TEST_P(RunTest, CancelAtEachBulkStageChangesNothing) {
    // The stage, and the dispatch of it at which the cancel arrives: the
    // merge of a small release reports only at its start and end.
    const std::pair<const char*, int> stages[] = {
        {"Importando dados Munic\xEDpio...", 5},
        {"Importando dados para tabela tempor\xE1ria...", 5},
        {"Atualizando tabela de CEP...", 1},
    };
    for (const auto& [stage, at] : stages) {
        SCOPED_TRACE(stage);
        const TSnapshot before = TSnapshot::Of(FDatabase);
        TRecordingView view;
        size_t cancelledAt = 0;
        view.FOnProcessMessages = [&, stage = stage, at = at](TRecordingView& v) {
            if (v.Status() == stage && v.DispatchesDuring(stage) == at) {
                Cancel();
                cancelledAt = v.FCalls.size();
            }
        };
        const TRunResult result = Run(view);
        EXPECT_EQ(result.outcome, TRunOutcome::Cancelled) << result.message;
        // The stage stopped at once: no progress after the cancel (the
        // clean-up dispatches, and puts the bar back at 0).
        ASSERT_GT(cancelledAt, 0u);
        for (size_t i = cancelledAt; i < view.FCalls.size(); ++i) {
            if (view.FCalls[i].kind == TRecordingView::TKind::ProgressPosition) {
                EXPECT_EQ(view.FCalls[i].value, 0) << "call " << i;
            }
        }
        ExpectUntouched(before);
        EXPECT_EQ(result.message.substr(0, 2), "\r\r");
    }
}

TEST_P(RunTest, CancelWhileConnectingStopsBeforeAnything) {
    // The view is served while the connect waits for the server; a cancel
    // then (a close of the window) stops the run once it is connected: no
    // question, no staging table, nothing held.
    const TSnapshot before = TSnapshot::Of(FDatabase);
    TRecordingView view;
    view.FOnProcessMessages = [&](TRecordingView& v) {
        if (v.Status().empty())
            Cancel();
    };
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Cancelled) << result.message << result.detail;
    EXPECT_EQ(view.Count(TRecordingView::TKind::Question), 0);
    EXPECT_EQ(view.DispatchesDuring("Importando dados Munic\xEDpio..."), 0);
    ExpectUntouched(before);
}

TEST_P(RunTest, WithdrawnCodesAreDeletedAndOnlyThey) {
    // The release withdraws a code it carries and the seeded extra code; a
    // blank line is skipped.
    std::ofstream exc(FReleaseDir + "/TABCEPEXC.txt", std::ios::binary);
    exc << Pad(FRelease.ceps[10].cep, 165) << "\r\n"
        << Pad("99999999", 165) << "\r\n"
        << Pad("", 165) << "\r\n";
    exc.close();
    // A file another run left in the work folder is none of this run's.
    std::ofstream(FWork + "TempExc.txt", std::ios::binary)
        << Pad(FRelease.ceps[11].cep, 165) << "\r\n";
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message;
    EXPECT_NE(result.message.find("\r3 Registros excluidos."), std::string::npos) << result.message;
    EXPECT_EQ(result.rowsDeleted, 2);  // the blank line deletes nothing
    std::map<std::string, std::string> expected = ExpectedCep();
    expected.erase(FRelease.ceps[10].cep);
    expected.erase("99999999");
    EXPECT_EQ(TSnapshot::Of(FDatabase).cep, expected);
}

INSTANTIATE_TEST_SUITE_P(Targets, RunTest,
                         ::testing::Values(test::TWhere::Embedded, test::TWhere::Tcp),
                         [](const auto& info) {
                             return info.param == test::TWhere::Tcp ? "Tcp" : "Embedded";
                         });

// ------------------------------------------------- failures, embedded only

using RunFailureTest = TRunFixture;

TEST_F(RunFailureTest, MissingMunicipalityTableIsReportedOnce) {
    FTarget->Run("DROP TABLE TAB_MUNI");
    TRecordingView view;
    const TRunResult result = Run(view);
    const std::vector<TRecordingView::TCall> dialogs = view.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0],
              (TRecordingView::TCall{TKind::Message,
                                     "Erro na atulaiza\xE7\xE3o da tabela de Munic\xEDpio."}));
    // The engine's reason goes with the message, apart from it.
    EXPECT_NE(dialogs[0].detail.find("TAB_MUNI"), std::string::npos) << dialogs[0].detail;
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message;
    EXPECT_EQ(TSnapshot::Of(FDatabase).cep, ExpectedCep());
}

// Municipalities are written many to a call; a name the table refuses (here
// a column narrower than the release's names) spoils its call, which is sent
// again line by line: the refused lines are counted and shown, the others
// written, in every call.
TEST_F(RunFailureTest, RefusedMunicipalitiesAreCountedTheRestWritten) {
    FTarget->Run("DROP TABLE TAB_MUNI");
    FTarget->Run(
        "CREATE TABLE TAB_MUNI (ID_MUNIC CHAR(6) NOT NULL PRIMARY KEY, NM_MUNIC VARCHAR(12))");
    FRelease.munis.clear();
    int tooLong = 0;
    for (int i = 0; i < 250; ++i) {
        const bool refused = i % 37 == 0;
        tooLong += refused;
        FRelease.munis.push_back(std::to_string(300000 + i) +
                                 (refused ? "NOME LONGO DEMAIS" : "CIDADE " + std::to_string(i)));
    }
    FRelease.Write(FReleaseDir);
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::CompletedRefused) << result.message << result.detail;
    EXPECT_EQ(result.refusedMunicipalities, tooLong);
    EXPECT_EQ(int(view.Dialogs().size()), tooLong);
    const TSnapshot after = TSnapshot::Of(FDatabase);
    EXPECT_EQ(int(after.muni.size()), 250 - tooLong);
    EXPECT_EQ(after.muni.count("300001"), 1u);
    EXPECT_EQ(after.muni.count("300000"), 0u);
}

TEST_F(RunFailureTest, RefusedRecordsAreCounted) {
    // A staging table left from elsewhere, too narrow for some neighbourhoods:
    // the records it refuses are skipped, and the summary says how many.
    FTarget->Run(
        "CREATE TABLE TAB_CEP_TEMP (NU_CEP CHAR(8) NOT NULL, ID_TIPO_LOGR CHAR(10), "
        "TE_DESCRICAO_CEP CHAR(70), NM_BAIRRO CHAR(3), SG_UF CHAR(2), ID_MUNI_PREV CHAR(5), "
        "ID_PAF CHAR(8))");
    int refused = 0;
    for (const TCepRecord& r : FRelease.ceps)
        refused += r.district.size() > 3;
    TRecordingView view;
    const TRunResult result = Run(view);
    // Applied, but not a plain success.
    EXPECT_EQ(result.outcome, TRunOutcome::CompletedRefused) << result.message;
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(result.refusedRecords, refused);
    EXPECT_NE(result.message.find("\r" + std::to_string(refused) + " Registros rejeitados."),
              std::string::npos)
        << result.message;
    EXPECT_EQ(TSnapshot::Of(FDatabase).cep.size(), FRelease.ceps.size() + 2 - refused);
}

TEST_F(RunFailureTest, RefusesColumnsInAnotherOrderBeforeLoading) {
    FTarget->Run("ALTER TABLE TAB_CEP ALTER COLUMN NM_BAIRRO POSITION 3");
    const TSnapshot before = TSnapshot::Of(FDatabase);
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Stopped);
    const std::vector<TRecordingView::TCall> dialogs = view.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, TKind::Error);
    EXPECT_NE(dialogs[0].detail.find("TAB_CEP"), std::string::npos) << dialogs[0].detail;
    // Nothing was loaded or switched.
    EXPECT_TRUE(view.Texts(TKind::ProgressMax).empty());
    ExpectUntouched(before);
}

// No database at the path: "Erro de acesso ao BD", with the engine's reason
// as detail.
TEST_F(RunFailureTest, AccessErrorKeepsTheReason) {
    TRecordingView view;
    FConnection = CreateFirebirdConnection();
    FRun = std::make_unique<TRunContext>(*FConnection, view, FWork);
    TFolderDataSetSource source(FReleaseDir);
    const TRunResult result = RunImport(*FRun, FWork + "missing.fdb", source);
    EXPECT_EQ(result.outcome, TRunOutcome::AccessError);
    EXPECT_EQ(result.message, "Erro de acesso ao BD");
    EXPECT_NE(result.detail.find("missing.fdb"), std::string::npos) << result.detail;
}

// A failure no stage names: "Erro no processo", the failure's text as detail.
TEST_F(RunFailureTest, ProcessErrorKeepsTheReason) {
    std::ofstream(FReleaseDir + "/TABCEP.txt", std::ios::binary | std::ios::app)
        << "not a record\r\n";
    const TSnapshot before = TSnapshot::Of(FDatabase);
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::ProcessError);
    EXPECT_EQ(result.message, "Erro no processo");
    EXPECT_EQ(result.reason, TStopReason::Failed);
    EXPECT_NE(result.detail.find("TABCEP.txt"), std::string::npos) << result.detail;
    ExpectUntouched(before);
}

// The time of day goes back an hour after the run has started (daylight
// saving ends): the run's time is measured on a steady clock, so neither the
// summary nor the result takes the hour in (a time-of-day difference would
// make the run last 23 hours).
TEST_F(RunFailureTest, TimeOfDayGoingBackIsNotInTheRunsTime) {
    bool started = false;
    FTimeOfDay = [&started] {
        const TTimeOfDay now = started ? MakeTimeOfDay(1, 30, 0, 0) : MakeTimeOfDay(2, 30, 0, 0);
        started = true;
        return now;
    };
    TRecordingView view;
    const TRunResult result = Run(view);
    ASSERT_EQ(result.outcome, TRunOutcome::Completed) << result.message << result.detail;
    EXPECT_GE(result.seconds, 0);
    EXPECT_LT(result.seconds, 3600);
    const std::string shown = "Tempo gasto: " + FormatHms(result.seconds / 86400);
    EXPECT_EQ(result.message.substr(result.message.size() - shown.size()), shown) << result.message;
}

// A server whose users are not the ones the file name picks.
class TcpRunTest : public TRunFixture {
  protected:
    test::TWhere Where() const override { return test::TWhere::Tcp; }
    void TearDown() override {
        ::unsetenv("ISC_USER");
        ::unsetenv("ISC_PASSWORD");
        TRunFixture::TearDown();
    }
    static inline int FRefusals = 0;
};

TEST_F(TcpRunTest, RefusedLoginNamesTheUserAndTakesAnother) {
    // A name of this test's own for each refusal: the server answers a user
    // name that failed three times in a row only after a delay, longer than
    // the connect's time-out, so repeating the test would meet it.
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++FRefusals);
    const std::string user = "NINGUEM_" + tag;
    // ISC_USER and ISC_PASSWORD replace the choice from the file name.
    ::setenv("ISC_USER", (user + "_A").c_str(), 1);
    ::setenv("ISC_PASSWORD", "errada", 1);
    TRecordingView view;
    const TRunResult refused = Run(view);
    EXPECT_EQ(refused.outcome, TRunOutcome::AccessError);
    EXPECT_EQ(refused.reason, TStopReason::LoginRefused);
    EXPECT_NE(refused.detail.find(user + "_A"), std::string::npos) << refused.detail;
    EXPECT_EQ(view.Texts(TKind::Login), std::vector<std::string>{user + "_A"});

    // A view that asks gets another try with what the user gives.
    ::setenv("ISC_USER", (user + "_B").c_str(), 1);
    TRecordingView asked;
    asked.FLogin = {{"SYSDBA", test::SysdbaParams(FDatabase).Value("PASSWORD")}};
    const TRunResult result = Run(asked);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message << result.detail;
    EXPECT_EQ(asked.Texts(TKind::Login), std::vector<std::string>{user + "_B"});
}

// The indexes a killed run left off: the next run sweeps first, says so, and
// ends with both on. A run that stops before the hold leaves them as they are.
TEST_F(RunFailureTest, LeftoversOfAKilledRunAreSweptFirst) {
    FTarget->Run("ALTER INDEX IDX_CEPS_LOGR INACTIVE");
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message << result.detail;
    const std::vector<std::string> statuses = view.Statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(),
              "Limpando o que uma atualiza\xE7\xE3o interrompida deixou no banco...");
    ASSERT_FALSE(result.notes.empty());
    EXPECT_NE(result.notes[0].find("varrido"), std::string::npos) << result.notes[0];
    EXPECT_EQ(TSnapshot::Of(FDatabase).inactiveIndexes, "");
}

// A cancel that comes once the run holds the database (here while it
// sweeps) still switches on the indexes a killed run left off; nothing else
// changes.
TEST_F(RunFailureTest, CancelUnderTheHoldStillSwitchesTheLeftoverIndexesOn) {
    FTarget->Run("ALTER INDEX IDX_CEPS_LOGR INACTIVE");
    const TSnapshot before = TSnapshot::Of(FDatabase);
    TRecordingView view;
    view.FOnProcessMessages = [&](TRecordingView&) {
        if (FRun->FHold != nullptr)
            Cancel();
    };
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Cancelled) << result.message << result.detail;
    const TSnapshot after = TSnapshot::Of(FDatabase);
    EXPECT_EQ(after.inactiveIndexes, "");
    EXPECT_EQ(after.cep, before.cep);
    EXPECT_EQ(after.stamp, before.stamp);
}

// A staging table left over that cannot be emptied (here a trigger refuses
// every delete; a full disk during an earlier clean-up can leave one without
// its pages) is dropped and made anew: it never keeps every later run out.
TEST_F(RunFailureTest, StagingTableThatCannotBeEmptiedIsMadeAnew) {
    FTarget->Run(kCreateStaging);
    FTarget->Run("INSERT INTO TAB_CEP_TEMP (NU_CEP) VALUES ('00000001')");
    FTarget->Run("CREATE EXCEPTION E_NAO_APAGA 'nao apaga'");
    FTarget->Run(
        "CREATE TRIGGER TAB_CEP_TEMP_BD FOR TAB_CEP_TEMP BEFORE DELETE AS BEGIN "
        "EXCEPTION E_NAO_APAGA; END");
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Completed) << result.message << result.detail;
    const TSnapshot after = TSnapshot::Of(FDatabase);
    EXPECT_EQ(after.cep, ExpectedCep());
    EXPECT_EQ(std::count(after.tables.begin(), after.tables.end(), "TAB_CEP_TEMP"), 0);
}

TEST_F(RunFailureTest, NoTabCepStopsBeforeAnythingIsHeld) {
    FTarget->Run("DROP TABLE TAB_CEP");
    TRecordingView view;
    const TRunResult result = Run(view);
    EXPECT_EQ(result.outcome, TRunOutcome::Stopped);
    EXPECT_EQ(result.reason, TStopReason::NoTable);
    EXPECT_EQ(StopReasonCode(result.reason), std::string("no-table"));
    ASSERT_EQ(view.Dialogs().size(), 1u);
    EXPECT_EQ(view.Dialogs()[0].text, "Tabela de CEP inexistente no BD.");
    auto connection = CreateFirebirdConnection();
    connection->OpenConnection(test::SysdbaParams(FDatabase));
    const std::vector<std::string> tables = connection->ListUserTables();
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "TAB_CEP_TEMP"), 0);
}

// ------------------------------------------------------------- merge hook

// A hook registered before the merge: counts its calls on its own data.
struct TChain {
    int calls = 0;
};
int Chained(int, void* data, void*) {
    ++static_cast<TChain*>(data)->calls;
    return 7;
}

class MergeHookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FTarget = std::make_unique<test::TTestDatabase>(test::TWhere::Embedded);
        FConnection = CreateFirebirdConnection();
        FConnection->OpenConnection(FTarget->Sysdba());
        FRun = std::make_unique<TRunContext>(*FConnection, FView, "/tmp/");
        FRun->queTrab->RunStatement(kCreateStaging);
    }
    void Fill(int rows) {
        FRun->queTrab->RunStatement("DELETE FROM TAB_CEP_TEMP");
        FRun->queTrab->RunStatement(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows) +
            ") DO BEGIN INSERT INTO TAB_CEP_TEMP (NU_CEP) VALUES (LPAD(:I, 8, '0')); I = I + 1; "
            "END END");
    }
    int Report(int16_t percent, const std::string& text, TMergeHookRecord& record) {
        TProgressReport report;
        report.percent = percent;
        std::snprintf(report.text, sizeof report.text, "%s", text.c_str());
        return MergeProgress(kGeneralProgress, &record, &report);
    }

    TRecordingView FView;
    std::unique_ptr<test::TTestDatabase> FTarget;
    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TRunContext> FRun;
};

TEST_F(MergeHookTest, ReportsMoveTheBar) {
    TMergeHookRecord record;
    record.run = FRun.get();
    FView.SetRemaining("kept");
    EXPECT_EQ(Report(40, "", record), kProgressContinue);
    EXPECT_EQ(FView.ProgressPosition(), 40);
    EXPECT_EQ(FView.Remaining(), "kept");

    Fill(4800);
    EXPECT_EQ(Report(-1, "Registros: 1200", record), kProgressContinue);
    EXPECT_EQ(FView.ProgressPosition(), 25);
    EXPECT_EQ(FView.Remaining().substr(0, 16), "Tempo restante: ");

    Fill(8);
    struct Case {
        std::string text;
        int position;
    } cases[] = {{"Registros: 1", 12}, {"Registros: 3", 38}, {"x: 4", 50}, {"=8", 100}};
    for (const Case& c : cases) {
        Report(-1, c.text, record);
        EXPECT_EQ(FView.ProgressPosition(), c.position) << c.text;
    }

    // A hook registered before is called with its own data; a cancel wins.
    TChain chain;
    record.saved = {&chain, 130, nullptr, &Chained};
    EXPECT_EQ(Report(10, "", record), 7);
    EXPECT_EQ(chain.calls, 1);
    FRun->FCancelRequested = true;
    EXPECT_EQ(Report(10, "", record), kProgressAbort);
}

TEST_F(MergeHookTest, MergeRestoresTheEarlierHook) {
    Fill(3000);
    TChain chain;
    FConnection->SetProgressHook(kGeneralProgress, {&chain, 130, nullptr, &Chained});
    auto apply = FConnection->StartTransaction();
    EXPECT_TRUE(MergeStaging(*FRun, *apply));
    apply->Commit();
    EXPECT_EQ(FRun->FMergeCounts.source, 3000);
    EXPECT_GE(chain.calls, 1);
    const TProgressHook after = FConnection->ProgressHook(kGeneralProgress);
    EXPECT_EQ(after.function, &Chained);
    EXPECT_EQ(after.clientData, &chain);

    // Without an earlier hook none is left behind; a cancel already asked skips it all.
    FConnection->SetProgressHook(kGeneralProgress, {});
    FRun->FCancelRequested = true;
    const std::size_t shown = FView.Statuses().size();
    apply = FConnection->StartTransaction();
    EXPECT_FALSE(MergeStaging(*FRun, *apply));
    EXPECT_EQ(FView.Statuses().size(), shown);
    EXPECT_EQ(FRun->FMergeCounts.source, 3000);
    FRun->FCancelRequested = false;
    EXPECT_TRUE(MergeStaging(*FRun, *apply));
    EXPECT_EQ(FConnection->ProgressHook(kGeneralProgress).function, nullptr);
}

// A hook that fails stops the merge; the failure goes on, and the same
// connection merges again afterwards.
int Throwing(int, void*, void*) {
    throw std::runtime_error("the window went away");
}

// An engine failure inside the hook (a query of its own that failed) is a
// failure too, not a stop the hook asked for.
int ThrowingEngineError(int, void*, void*) {
    throw TDatabaseError("lost connection inside the hook", {}, TDatabaseFailure::ConnectionLost);
}

TEST_F(MergeHookTest, AFailingHookLeavesTheConnectionUsable) {
    Fill(3000);
    int unused = 0;
    FConnection->SetProgressHook(kGeneralProgress, {&unused, 130, nullptr, &Throwing});
    auto apply = FConnection->StartTransaction();
    EXPECT_THROW(MergeStaging(*FRun, *apply), std::runtime_error);
    apply->Rollback();
    EXPECT_EQ(FConnection->CountRecords("TAB_CEP"), 0);

    FConnection->SetProgressHook(kGeneralProgress, {&unused, 130, nullptr, &ThrowingEngineError});
    apply = FConnection->StartTransaction();
    EXPECT_THROW(MergeStaging(*FRun, *apply), TDatabaseError);
    apply->Rollback();
    EXPECT_EQ(FConnection->CountRecords("TAB_CEP"), 0);

    FConnection->SetProgressHook(kGeneralProgress, {});
    apply = FConnection->StartTransaction();
    EXPECT_TRUE(MergeStaging(*FRun, *apply));
    apply->Commit();
    EXPECT_EQ(FConnection->CountRecords("TAB_CEP"), 3000);
}

TEST_F(MergeHookTest, MergeRefusesATableWithoutUniqueKey) {
    FRun->queTrab->RunStatement("DROP TABLE TAB_CEP");
    FRun->queTrab->RunStatement(
        "CREATE TABLE TAB_CEP (NU_CEP CHAR(8) NOT NULL, ID_TIPO_LOGR CHAR(10), "
        "TE_DESCRICAO_CEP CHAR(70), NM_BAIRRO CHAR(60), SG_UF CHAR(2), ID_MUNI_PREV CHAR(5), "
        "ID_PAF CHAR(8))");
    Fill(10);
    auto apply = FConnection->StartTransaction();
    EXPECT_THROW(MergeStaging(*FRun, *apply), TDatabaseError);
    EXPECT_EQ(FConnection->ProgressHook(kGeneralProgress).function, nullptr);
    EXPECT_EQ(FConnection->CountRecords("TAB_CEP"), 0);
}

}  // namespace
