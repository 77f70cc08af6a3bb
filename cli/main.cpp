// cep-atualiza: runs one update of the postal-code and municipality tables on
// a database, headless, with the same stages and texts as the window.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "cli/ConsoleView.h"
#include "cli/Terminal.h"
#include "common/AnsiText.h"
#include "common/Error.h"
#include "common/StopSignals.h"
#include "common/WorkDir.h"
#include "database/Release.h"
#include "database/firebird/EngineSetup.h"
#include "database/firebird/FirebirdConnection.h"
#include "import/ImportRun.h"
#include "resources/EmbeddedDataSets.h"

namespace fs = std::filesystem;
using namespace cep;

namespace {

const char kUsage[] =
    "Uso: cep-atualiza [opções] BANCO...\n"
    "\n"
    "Atualiza a tabela de CEP (TAB_CEP) e a de municípios (TAB_MUNI) de cada\n"
    "banco Firebird BANCO com a versão de dados que o programa carrega, um\n"
    "depois do outro, cada um por si: a falha de um não impede o seguinte.\n"
    "\n"
    "BANCO é um arquivo local (/caminho/banco.fdb) ou servidor:caminho\n"
    "(servidor/porta:caminho para outra porta).\n"
    "\n"
    "Opções:\n"
    "  --yes, --no        resposta à pergunta sobre sobrepor a mesma versão, para\n"
    "                     todos os bancos (sem terminal e sem uma delas: não)\n"
    "  --work-dir DIR     pasta dos arquivos temporários (padrão: a do programa,\n"
    "                     se ele não estiver instalado e ela puder ser gravada;\n"
    "                     senão ~/.cache/cep-atualiza)\n"
    "  --release-dir DIR  usa TABCEP.txt, TABMUNI.txt e, se houver, TABCEPEXC.txt\n"
    "                     de DIR em vez dos dados embutidos no programa\n"
    "  --user NOME        abre os bancos com o usuário NOME; a senha vem de\n"
    "                     ISC_PASSWORD ou é pedida no terminal, sem eco\n"
    "  --json             o resultado de cada banco em JSON na saída padrão, em\n"
    "                     vez do resumo\n"
    "  --version          versão do programa e data dos dados que ele carrega\n"
    "  --help             esta ajuda\n"
    "\n"
    "Usuário e senha: --user, senão ISC_USER e ISC_PASSWORD (como nas ferramentas\n"
    "do Firebird), senão os do nome do arquivo (lumexbd..., vortanbd..., SYSDBA).\n"
    "\n"
    "Pela rede, a conexão pede ao servidor que comprima o tráfego, salvo com o\n"
    "servidor nesta mesma máquina (localhost, 127.x); CEP_WIRE_COMPRESSION=1 (sempre\n"
    "pela rede) ou 0 (nunca) no ambiente decide no lugar disso.\n"
    "\n"
    "Com mais de um banco, uma tabela no fim dá o resultado, os registros e o\n"
    "tempo de cada um.\n"
    "\n"
    "Resultados (outcome no JSON): completed, completed-refused, stopped,\n"
    "cancelled, access-error, process-error, skipped (não executado).\n"
    "Motivos (reason no JSON): declined (resposta não), older-release (o banco\n"
    "tem dados mais novos), in-use (outra atualização no banco), no-table (sem\n"
    "TAB_CEP), wrong-shape (TAB_CEP com outra estrutura), staging-failed (tabela\n"
    "temporária), login-refused, no-connection, failed, cancelled; vazio quando\n"
    "concluído.\n"
    "\n"
    "Ctrl-C (ou SIGTERM) pede o cancelamento; a execução em andamento para como\n"
    "pelo botão Cancela, sem aplicar nada, e os bancos seguintes não são\n"
    "atualizados. Um segundo Ctrl-C desiste de esperar o banco: o servidor desfaz\n"
    "o que a execução fez, e ela ainda reativa os índices, remove a tabela\n"
    "temporária e seus arquivos e mostra os resultados. Um terceiro encerra na\n"
    "hora. O banco fica sempre com a versão anterior ou com a nova, inteira.\n"
    "\n"
    "Código de saída (com vários bancos, o do pior resultado): 0 concluído;\n"
    "1 \"Erro de acesso ao BD\"; 2 \"Erro no processo\"; 3 parado sem aplicar nada\n"
    "(sem TAB_CEP, versão anterior, resposta não, outra atualização em andamento no\n"
    "banco); 4 cancelado, nada aplicado; 5 concluído, mas com registros rejeitados;\n"
    "64 argumento inválido. Do melhor ao pior: 0, 5, 3, 4, 1, 2.\n";

// The cancel request of the run under way, and whether the command was
// asked to stop: the databases after it are then left alone.
std::atomic<std::atomic<bool>*> gCancel{nullptr};
std::atomic<TConnection*> gConnection{nullptr};
std::atomic<bool> gStopAll{false};

// Ctrl-C and SIGTERM ask the run under way to cancel, and the databases
// after it are left alone.
void WatchSignals() {
    WatchStopSignals([](int count) {
        const auto say = [](const char* text) { WriteError(text); };
        if (count == 1) {
            gStopAll.store(true);
            if (std::atomic<bool>* cancel = gCancel.load())
                cancel->store(true);
            say("\ncep-atualiza: cancelando; nada ser\xC3\xA1 aplicado (Ctrl-C de novo "
                "desiste de esperar o banco).\n");
        } else if (count == 2) {
            // No more waiting for the engine: the connection is given up, the
            // server rolls its work back, and the run still cleans up (the
            // indexes, the staging table, its folder) on a new one.
            say("\ncep-atualiza: interrompendo; o banco desfaz o que foi feito, e a "
                "limpeza ainda \xC3\xA9 feita (Ctrl-C de novo encerra na hora).\n");
            if (TConnection* connection = gConnection.load())
                connection->Abort();
        } else {
            // The release is applied by one commit: the database keeps
            // either the old release or the new one, whole.
            say("\ncep-atualiza: interrompido.\n");
            _exit(kExitCancelled);
        }
    });
}

// A hint where the engine's text does not say what to do.
const char* HintFor(const TRunResult& result) {
    switch (result.reason) {
        case TStopReason::LoginRefused:
            return "Informe o usu\xC3\xA1rio com --user NOME (a senha vem de ISC_PASSWORD ou "
                   "\xC3\xA9 "
                   "pedida) ou com ISC_USER e ISC_PASSWORD.";
        default:
            return nullptr;
    }
}

// What a run has to say besides its summary, on standard error.
void Report(const TRunResult& result) {
    if (!result.detail.empty())
        std::fprintf(stderr, "%s\n", DisplayUtf8(result.detail).c_str());
    if (const char* hint = HintFor(result))
        std::fprintf(stderr, "%s\n", hint);
    if (result.outcome == TRunOutcome::Cancelled)
        std::fputs("Cancelado.\n", stderr);
    for (const std::string& note : result.notes)
        std::fprintf(stderr, "%s\n", DisplayUtf8(note).c_str());
    if (result.applied) {
        const TMoveCounts& merge = result.merge;
        std::fprintf(stderr, "Registros novos: %d; alterados: %d; iguais: %d.\n", merge.inserted,
                     merge.updated, merge.source - merge.inserted - merge.updated);
    }
    std::fprintf(stderr, "%s\n", DisplayUtf8(DatabaseStateText(result)).c_str());
}

// The password of --user: ISC_PASSWORD, or asked on the terminal without
// echo (never taken from the command line, where any user's ps shows it).
std::string PasswordFor(const std::string& user) {
    if (const char* password = std::getenv("ISC_PASSWORD"))
        return password;
    return AskWithoutEcho("Senha de " + user + ": ");
}

/// What the options settle without a database: the help, the version, a
/// usage error. Nothing when there are databases to run.
std::optional<int> AnswerWithoutRuns(const TOptions& options) {
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitCompleted;
    }
    if (options.version) {
        std::printf("cep-atualiza %s (dados de %s%s)\n", CEP_FILE_VERSION, ReleaseDate,
                    EmbeddedDataSets().IsSample() ? "; dados de exemplo, gerados" : "");
        return kExitCompleted;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "cep-atualiza: %s\n\n%s", options.error.c_str(), kUsage);
        return kExitUsage;
    }
    return std::nullopt;
}

/// The folder of the temporary files: the one given, else the default. An
/// empty text after the message (the exit status in `exitCode`).
std::string ChooseWorkDir(const TOptions& options, int& exitCode) {
    if (!options.workDir.empty()) {
        if (fs::is_directory(options.workDir))
            return options.workDir;
        std::fprintf(stderr, "cep-atualiza: pasta inexistente: %s\n", options.workDir.c_str());
        exitCode = kExitUsage;
        return {};
    }
    try {
        return DefaultWorkDir(ExecutableDir());
    } catch (const TInOutError& error) {
        std::fprintf(stderr,
                     "cep-atualiza: sem pasta de trabalho: %s\n"
                     "Indique uma pasta que possa ser gravada com --work-dir PASTA.\n",
                     error.what());
        exitCode = kExitProcess;
        return {};
    }
}

/// The release folder given with --release-dir, when it has the two data
/// sets a release needs; none after the message.
std::unique_ptr<TDataSetSource> ReleaseFolder(const std::string& folder) {
    auto source = std::make_unique<TFolderDataSetSource>(folder);
    if (source->Contains(kTabCep) && source->Contains(kTabMuni))
        return source;
    std::fprintf(stderr, "cep-atualiza: %s não tem TABCEP.txt e TABMUNI.txt\n", folder.c_str());
    return nullptr;
}

/// Runs the databases in turn, each result reported as it comes; a cancel
/// skips those after the current one.
std::vector<TDatabaseRun> RunDatabases(TRunContext& run, TConsoleView& view,
                                       const TOptions& options, const TDataSetSource& dataSets) {
    std::vector<TDatabaseRun> runs;
    const bool several = options.databases.size() > 1;
    for (const std::string& database : options.databases) {
        runs.push_back({database, std::nullopt});
        if (gStopAll.load())
            continue;  // cancelled before its turn
        if (several)
            std::fprintf(stderr, "== %s\n", database.c_str());
        if (dataSets.IsSample())
            std::fprintf(stderr, "%s\n", DisplayUtf8(SampleReleaseText()).c_str());
        runs.back().result = RunImport(run, database, dataSets);
        view.Finish();
        const TRunResult& result = *runs.back().result;
        Report(result);
        if (!options.json) {
            std::fprintf(stdout, "%s%s\n", several ? (database + ": ").c_str() : "",
                         DisplayUtf8(result.message).c_str());
            std::fflush(stdout);
        }
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareEngineEnvironment();
    WatchSignals();  // before the engine starts any thread
    TOptions options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const std::optional<int> answered = AnswerWithoutRuns(options))
        return *answered;
    // Without the engine's client library nothing can be done: said before
    // anything is written.
    if (const std::string problem = EngineProblem(); !problem.empty()) {
        std::fprintf(stderr, "cep-atualiza: %s\n", DisplayUtf8(problem).c_str());
        return kExitAccess;
    }
    int exitCode = kExitCompleted;
    const std::string workDir = ChooseWorkDir(options, exitCode);
    if (workDir.empty())
        return exitCode;
    std::unique_ptr<TDataSetSource> folder;
    if (!options.releaseDir.empty() && !(folder = ReleaseFolder(options.releaseDir)))
        return kExitUsage;
    const TDataSetSource& dataSets =
        folder ? *folder : static_cast<const TDataSetSource&>(EmbeddedDataSets());

    const bool terminal = IsTerminal(kStandardError);
    if (!options.answer && !IsTerminal(kStandardInput))
        options.answer = false;
    TConsoleView view(std::cerr, std::cin, terminal, options.answer,
                      [] { return TerminalColumns(kStandardError); });
    // For the fault tests: the process stops itself right after the line of
    // the stage named (by its start), so that a fault strikes within it
    // however fast the stage goes.
    if (const char* stage = std::getenv("CEP_STOP_AT_STAGE"); stage && *stage)
        view.OnStageShown([prefix = std::string(stage)](const std::string& line) {
            if (line.rfind(prefix, 0) == 0)
                StopHere();
        });
    std::unique_ptr<TConnection> connection = CreateFirebirdConnection();
    TRunContext run(*connection, view, WithSeparator(workDir));
    if (!options.user.empty())
        run.FLogin = TCredentials{options.user, PasswordFor(options.user)};
    gCancel = &run.FCancelRequested;
    gConnection = connection.get();
    const std::vector<TDatabaseRun> runs = RunDatabases(run, view, options, dataSets);
    gCancel = nullptr;
    gConnection = nullptr;
    connection->CloseConnection();
    ShutdownFirebird();
    if (options.json)
        std::fputs(OutcomeJson(runs, dataSets.IsSample()).c_str(), stdout);
    else if (options.databases.size() > 1)
        std::fprintf(stdout, "\n%s", OutcomeTable(runs).c_str());
    std::fflush(stdout);
    return ExitCodeOf(runs);
}
