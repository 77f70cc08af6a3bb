// The full run of the carried release against the least the engine needs for
// the same work, measured in one run, alternating, on fresh sample databases:
//
//   bench_release [--tcp] [--link RTT_MS:MBIT] [--release DIR] [--once]
//                 [--rounds N] [--dir DIR]
//
// For each round: the floor (a minimal program over the same engine: one
// prepared EXECUTE BLOCK of packed records, as many as a call holds, into
// the staging table, committed every 20,000 records; both secondary indexes switched off; one
// MERGE; the staging table dropped and the indexes switched on), then the
// program's whole run (RunImport, as the command line makes it); then both
// again over the TAB_CEP they filled (the same release a second time). Each
// run is a child process of its own, so that its peak memory is its own.
// --tcp runs both against a private server on 127.0.0.1 (tools/fbserver.sh).
// --link puts a link emulator (bench/linkemu.cpp) between them and the
// server: a round trip of RTT_MS milliseconds and MBIT Mbit/s each way (0:
// no limit); each run then also says what crossed the link: the round trips
// and the bytes each way. --release applies the release of a folder (made by
// cep_gen_release) instead of the carried one; --once leaves the second run
// of the same release out.

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "common/RecordLayout.h"
#include "common/TextFile.h"
#include "database/Indexes.h"
#include "database/MergeStatement.h"
#include "database/StagingTable.h"
#include "database/TableShape.h"
#include "database/firebird/FirebirdConnection.h"
#include "import/DataSets.h"
#include "import/ImportRun.h"
#include "import/PackedCall.h"
#include "import/StagingLoad.h"
#include "resources/EmbeddedDataSets.h"

namespace fs = std::filesystem;
using namespace cep;

namespace {

using bench::Sysdba;
using bench::TSteady;

double Since(TSteady::time_point start) {
    return std::chrono::duration<double>(TSteady::now() - start).count();
}

// The least the engine needs: the staging load, the merge, the drop and the
// indexes, nothing else.
void Floor(const std::string& database, const std::string& cepFile) {
    auto phase = TSteady::now();
    auto lap = [&](const char* name) {
        std::fprintf(stderr, "    %-46s %6.2f s\n", name, Since(phase));
        phase = TSteady::now();
    };
    auto connection = CreateFirebirdConnection();
    connection->OpenConnection(Sysdba(database));
    auto query = connection->CreateQuery();
    query->RunStatement(kCreateStaging);

    auto load = connection->StartTransaction();
    auto batch = connection->Prepare(BuildPackedInsert(), *load);
    TTextReader reader(cepFile);
    TPackedCall call;
    std::string line;
    int count = 0;
    auto send = [&] {
        if (!call.Empty())
            batch->Execute(*load, call.Values());
        call.Clear();
    };
    while (!reader.AtEnd()) {
        reader.ReadLine(line);
        ++count;
        if (!PackCepRecord(line, call)) {
            send();
            PackCepRecord(line, call);
        }
        if (count % kStagingRecordsPerCommit == 0) {
            send();
            load->Commit();
            load = connection->StartTransaction();
        }
    }
    send();
    batch.reset();  // a statement kept prepared keeps the table in use
    load->Commit();
    lap("floor: staging load");

    SwitchIndexes(*query, false);
    auto merge = connection->StartTransaction();
    auto inMerge = connection->CreateQuery(merge.get());
    const std::vector<std::string> columns = TableColumns(*query, "TAB_CEP_TEMP");
    inMerge->RunStatement(BuildMergeStatement("TAB_CEP_TEMP", "TAB_CEP", "NU_CEP", columns));
    lap("floor: indexes off, merge");
    inMerge->RunStatement("DROP TABLE TAB_CEP_TEMP");
    SwitchIndexes(*inMerge, true);
    inMerge.reset();
    merge->Commit();
    lap("floor: drop, indexes on, commit");
}

// Keeps quiet, but for the time each stage took (on standard error).
class TQuietView final : public TStatusPanel {
  public:
    TQuietView() : FStart(TSteady::now()) {}
    ~TQuietView() override { Stage(); }
    void StageChanging() override { Stage(); }
    void Repaint() override {}
    void ProcessMessages() override {}
    void ShowError(const std::string& text, const std::string& detail) override {
        std::fprintf(stderr, "error: %s %s\n", text.c_str(), detail.c_str());
    }
    void ShowMessage(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&) override { return true; }

  private:
    void Stage() {
        std::fprintf(stderr, "    %-46s %6.2f s\n",
                     Status().empty() ? "(connect, check, write out)" : Status().c_str(),
                     Since(FStart));
        FStart = TSteady::now();
    }
    TSteady::time_point FStart;
};

void Program(const std::string& database, const std::string& workDir,
             const TDataSetSource& release) {
    TQuietView view;
    auto connection = CreateFirebirdConnection();
    TRunContext run(*connection, view, workDir);
    const TRunResult result = RunImport(run, database, release);
    connection->CloseConnection();
    if (!result.applied) {
        std::fprintf(stderr, "run not applied: %s %s\n", result.message.c_str(),
                     result.detail.c_str());
        std::exit(1);
    }
}

struct TTiming {
    double seconds = 0;
    double megabytes = 0;  // peak resident memory of the child
};

// Runs `work` in a child process: its wall time and its peak memory.
TTiming InChild(const std::function<void()>& work) {
    const auto start = TSteady::now();
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        ShutdownFirebird();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TTiming timing{Since(start), usage.ru_maxrss / 1024.0};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measured run failed\n");
        std::exit(1);
    }
    return timing;
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// What crossed the link during one run: the connections' counters that the
/// link emulator appended to its stats file since `from` (a byte offset).
struct TTraffic {
    long long roundTrips = 0, bytesUp = 0, bytesDown = 0;
};

TTraffic TrafficSince(const std::string& statsFile, std::streamoff from) {
    std::ifstream stats(statsFile);
    stats.seekg(from);
    TTraffic traffic;
    std::string line;
    while (std::getline(stats, line)) {
        long long upBytes = 0, upTurns = 0, downBytes = 0;
        int id = 0;
        double seconds = 0;
        long long upReads = 0;
        if (std::sscanf(line.c_str(),
                        "conn=%d dur=%lf up_bytes=%lld up_reads=%lld up_turns=%lld "
                        "down_bytes=%lld",
                        &id, &seconds, &upBytes, &upReads, &upTurns, &downBytes) == 6) {
            traffic.roundTrips += upTurns;
            traffic.bytesUp += upBytes;
            traffic.bytesDown += downBytes;
        }
    }
    return traffic;
}

std::streamoff FileSize(const std::string& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : std::streamoff(size);
}

/// A TCP port on 127.0.0.1 that nothing listens on just now.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

/// Starts the link emulator from `listenPort` to `targetPort`; its process.
pid_t StartLink(int listenPort, int targetPort, const std::string& link,
                const std::string& statsFile) {
    const std::size_t colon = link.find(':');
    const std::string rtt = link.substr(0, colon);
    const std::string mbit = colon == std::string::npos ? "0" : link.substr(colon + 1);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string listen = std::to_string(listenPort), target = std::to_string(targetPort);
        execl(CEP_LINKEMU, CEP_LINKEMU, listen.c_str(), target.c_str(), "--rtt-ms", rtt.c_str(),
              "--mbit", mbit.c_str(), "--stats", statsFile.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    usleep(200000);  // listening by then
    return pid;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bool tcp = false, once = false;
    int rounds = 2;
    std::string dir = "/tmp/bench_release", link, releaseDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tcp")
            tcp = true;
        else if (arg == "--once")
            once = true;
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--link" && i + 1 < argc)
            link = argv[++i], tcp = true;
        else if (arg == "--release" && i + 1 < argc)
            releaseDir = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: bench_release [--tcp] [--link RTT_MS:MBIT] [--release DIR] "
                         "[--once] [--rounds N] [--dir DIR]\n");
            return 64;
        }
    }
    std::unique_ptr<TDataSetSource> folder;
    if (!releaseDir.empty())
        folder = std::make_unique<TFolderDataSetSource>(releaseDir);
    const TDataSetSource& release =
        folder ? *folder : static_cast<const TDataSetSource&>(EmbeddedDataSets());
    const std::string tools = std::string(CEP_SOURCE_DIR) + "/tools/";
    fs::remove_all(dir);
    fs::create_directories(dir + "/work");
    std::string prefix = dir + "/";
    pid_t linkProcess = 0;
    const std::string statsFile = dir + "/link-stats.txt";
    if (tcp) {
        std::string server = bench::StartPrivateServer(dir + "/server");
        if (server.empty())
            return 1;
        if (!link.empty()) {
            const int serverPort = std::atoi(server.substr(server.find('/') + 1).c_str());
            const int linkPort = FreePort();
            linkProcess = StartLink(linkPort, serverPort, link, statsFile);
            server = "127.0.0.1/" + std::to_string(linkPort);
        }
        prefix = server + ":" + dir + "/server/db/";
    }
    const std::string cepFile = dir + "/Temp.txt";
    release.Extract(kTabCep, cepFile);

    std::map<std::string, std::vector<double>> seconds, memory;
    auto measure = [&](const std::string& name, const std::function<void()>& work) {
        const std::streamoff statsAt = FileSize(statsFile);
        const TTiming t = InChild(work);
        seconds[name].push_back(t.seconds);
        memory[name].push_back(t.megabytes);
        std::printf("  %-18s %7.2f s  %6.1f MB", name.c_str(), t.seconds, t.megabytes);
        if (linkProcess != 0) {
            usleep(200000);  // the link writes a connection's line as it ends
            const TTraffic traffic = TrafficSince(statsFile, statsAt);
            std::printf("  %8lld round trips  %7.1f MB up  %7.1f MB down", traffic.roundTrips,
                        traffic.bytesUp / 1e6, traffic.bytesDown / 1e6);
        }
        std::printf("\n");
        std::fflush(stdout);
    };
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d (%s)\n", round, tcp ? "TCP" : "embedded");
        const std::string floorDb = prefix + "floor.fdb";
        const std::string programDb = prefix + "program.fdb";
        for (const std::string& db : {floorDb, programDb})
            if (Shell(tools + "make-sample-db.sh --force '" + db + "' >/dev/null") != 0)
                return 1;
        measure("floor", [&] { Floor(floorDb, cepFile); });
        measure("program", [&] { Program(programDb, dir + "/work/", release); });
        if (once)
            continue;
        measure("floor, again", [&] { Floor(floorDb, cepFile); });
        measure("program, again", [&] { Program(programDb, dir + "/work/", release); });
    }
    std::printf("\n%s, median of %d rounds     floor    program   ratio   program peak\n",
                link.empty() ? (tcp ? "TCP" : "embedded") : ("link " + link).c_str(), rounds);
    for (const char* run : {"", ", again"}) {
        if (once && *run)
            continue;
        const double floor = Median(seconds[std::string("floor") + run]);
        const double program = Median(seconds[std::string("program") + run]);
        std::printf("  %-26s %7.2f s  %7.2f s  %5.2f   %6.1f MB\n",
                    *run ? "same release again" : "full release", floor, program, program / floor,
                    Median(memory[std::string("program") + run]));
    }
    if (linkProcess != 0) {
        kill(linkProcess, SIGTERM);
        waitpid(linkProcess, nullptr, 0);
    }
    if (tcp)
        bench::StopPrivateServer(dir + "/server");
    fs::remove(cepFile);
    return 0;
}
