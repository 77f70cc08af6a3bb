// How long another program waits to write TAB_CEP while the carried release
// is applied over TCP, as the sibling applications would meet it:
//
//   bench_writer_wait [--dir DIR] [--interval MS]
//
// A private server on 127.0.0.1 (tools/fbserver.sh) and a fresh sample
// database. The writer is a connection of its own, opened before the run and
// kept, as an application keeps one: every INTERVAL ms (default 500) it
// updates one row of TAB_CEP that the release does not carry, in a
// transaction that waits for what others hold, and commits. The run is the
// program's whole run (RunImport with the carried release), in this process.
// Prints, per stage of the run, the writes and the longest wait, then the
// longest wait overall and the run's time. Embedded, no other program can
// open the file at all while the run has it (the engine locks the file), so
// there is nothing to measure there.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "common/AnsiText.h"
#include "database/firebird/FirebirdConnection.h"
#include "import/ImportRun.h"
#include "resources/EmbeddedDataSets.h"

namespace fs = std::filesystem;
using namespace cep;

namespace {

using bench::Sysdba;
using bench::TSteady;

// The stage the run is in, for the writer to file its waits under.
class TStageView final : public TStatusPanel {
  public:
    std::string Stage() {
        std::lock_guard lock(FMutex);
        return FStage;
    }
    void StageChanging() override {}
    void SetStatus(const std::string& text) override {
        TStatusPanel::SetStatus(text);
        if (text.empty())
            return;
        std::lock_guard lock(FMutex);
        FStage = DisplayUtf8(text);
    }
    void Repaint() override {}
    void ProcessMessages() override {}
    void ShowError(const std::string& text, const std::string& detail) override {
        std::fprintf(stderr, "error: %s %s\n", DisplayUtf8(text).c_str(),
                     DisplayUtf8(detail).c_str());
    }
    void ShowMessage(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "message: %s\n", DisplayUtf8(text).c_str());
    }
    bool AskYesNo(const std::string&) override { return true; }

  private:
    std::mutex FMutex;
    std::string FStage = "(connect, check)";
};

struct TWaits {
    int writes = 0;
    double longest = 0;
    double total = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "/tmp/bench_writer_wait";
    int interval = 500;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--interval" && i + 1 < argc)
            interval = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_writer_wait [--dir DIR] [--interval MS]\n");
            return 64;
        }
    }
    const std::string tools = std::string(CEP_SOURCE_DIR) + "/tools/";
    fs::remove_all(dir);
    fs::create_directories(dir + "/work");
    const std::string server = bench::StartPrivateServer(dir + "/server");
    if (server.empty())
        return 1;
    const std::string database = server + ":" + dir + "/server/db/lumexbd.fdb";
    if (std::system((tools + "make-sample-db.sh --force '" + database + "' >/dev/null").c_str()) !=
        0)
        return 1;

    // The writer's row, and its connection, open before the run.
    auto writer = CreateFirebirdConnection();
    writer->OpenConnection(Sysdba(database));
    writer->CreateQuery()->RunStatement(
        "INSERT INTO TAB_CEP (NU_CEP, TE_DESCRICAO_CEP) VALUES ('00000000', 'OUTRO PROGRAMA')");

    TStageView view;
    std::atomic<bool> done{false};
    std::map<std::string, TWaits> waits;
    std::thread writing([&] {
        TTransactionOptions wait;
        wait.lockTimeout = 3600;
        for (int n = 1; !done.load(); ++n) {
            const std::string stage = view.Stage();
            const auto start = TSteady::now();
            try {
                auto transaction = writer->StartTransaction(wait);
                writer->CreateQuery(transaction.get())
                    ->RunStatement("UPDATE TAB_CEP SET TE_DESCRICAO_CEP = 'ESCRITA " +
                                   std::to_string(n) + "' WHERE NU_CEP = '00000000'");
                transaction->Commit();
            } catch (const TDatabaseError& e) {
                std::fprintf(stderr, "write %d failed in \"%s\": %s\n", n, stage.c_str(), e.what());
            }
            const double waited = std::chrono::duration<double>(TSteady::now() - start).count();
            TWaits& w = waits[stage];
            ++w.writes;
            w.total += waited;
            w.longest = std::max(w.longest, waited);
            std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        }
    });

    const auto start = TSteady::now();
    auto connection = CreateFirebirdConnection();
    TRunContext run(*connection, view, dir + "/work/");
    const TRunResult result = RunImport(run, database, EmbeddedDataSets());
    connection->CloseConnection();
    const double seconds = std::chrono::duration<double>(TSteady::now() - start).count();
    done = true;
    writing.join();
    writer->CloseConnection();

    std::printf("run: %s, %.1f s\n", result.applied ? "applied" : "NOT applied", seconds);
    for (const std::string& note : result.notes)
        std::printf("note: %s\n", DisplayUtf8(note).c_str());
    double longest = 0;
    std::printf("%-46s %6s %10s %10s\n", "stage the write began in", "writes", "longest s",
                "total s");
    for (const auto& [stage, w] : waits) {
        std::printf("%-46s %6d %10.2f %10.2f\n", stage.c_str(), w.writes, w.longest, w.total);
        longest = std::max(longest, w.longest);
    }
    std::printf("longest wait of a write: %.2f s\n", longest);
    if (!bench::StopPrivateServer(dir + "/server"))
        std::fprintf(stderr, "the private server did not stop\n");
    ShutdownFirebird();
    return result.applied ? 0 : 1;
}
