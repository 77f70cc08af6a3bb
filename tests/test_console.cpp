// The console view over swappable streams: the progress line as a terminal
// of a given width shows it, plain lines without a terminal, the question and
// the messages.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CommandLine.h"
#include "cli/ConsoleView.h"

using namespace cep;

namespace {

// The accented letter is given as a single byte, while every expected line below holds its
// two-byte UTF-8 form, so the tests require the view to convert the text.
const std::string kStaging = "Importando dados para tabela tempor\xE1ria...";  // temporária
const std::string kIndexesOff = "Desativando indices...";

// Columns of UTF-8 text on a terminal.
int Columns(const std::string& utf8) {
    // Counts each byte that is not a UTF-8 continuation byte (top bits 10), so a two-byte
    // character counts as one column.
    int n = 0;
    for (char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

struct TConsole {
    // Members are built in declaration order, so FColumns is set only after FView; the width
    // lambda reads it through this on each call, and the view must not ask for the width while it
    // is being constructed.
    explicit TConsole(bool interactive, std::optional<bool> answer = {}, std::string input = {},
                      int width = 100)
        : FIn(std::move(input)),
          FView(FOut, FIn, interactive, answer, [this] { return FColumns; }),
          FColumns(width) {}
    std::ostringstream FOut;
    std::istringstream FIn;
    TConsoleView FView;
    int FColumns;
};

TEST(ConsoleView, ProgressLineFitsTheTerminal) {
    const struct Case {
        int columns;
        const char* expected;  // the whole line, UTF-8
    } cases[] = {
        // The staging load with its estimate: a 30-column bar does not fit 100.
        {100,
         "Importando dados para tabela tempor\xC3\xA1ria... [############------------]  50% "
         "Tempo restante: 00:01:40"},
        {120,
         "Importando dados para tabela tempor\xC3\xA1ria... [###############---------------]"
         "  50% Tempo restante: 00:01:40"},
        // Narrower: the shortest bar, then none, then a shorter stage text.
        {86,
         "Importando dados para tabela tempor\xC3\xA1ria... [#####-----]  50% Tempo restante: "
         "00:01:40"},
        {82, "Importando dados para tabela tempor\xC3\xA1ria...  50% Tempo restante: 00:01:40"},
        {72, "Importando dados para tabela tempor\xC3\xA1ri...  50% Tempo restante: 00:01:40"},
        {50, "Importando dados...  50% Tempo restante: 00:01:40"},
        {20, "  50% Tempo restant"},
    };
    // Every case draws 500 of 1000, which is 50%, with the same estimate; only the width changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        TConsole console(true, {}, {}, c.columns);
        console.FView.SetStatus(kStaging);
        console.FView.SetProgressMax(1000);
        console.FView.SetProgressPosition(500);
        console.FView.SetRemaining("Tempo restante: 00:01:40");
        const std::string line = console.FView.ProgressLine(c.columns);
        EXPECT_EQ(line, c.expected);
        // The line always leaves the terminal's last column free: at 72 the stage text is cut to
        // 41 columns ending in "...", then 6 for "  50% " and 24 for the estimate give 71; at 20
        // only 19 columns remain, so the estimate itself is cut.
        EXPECT_LE(Columns(line), c.columns - 1);
    }
}

TEST(ConsoleView, RedrawsInPlaceAndHidesAnotherStagesEstimate) {
    TConsole console(true);
    console.FView.SetStatus(kStaging);
    console.FView.SetRemaining("Tempo restante: 00:01:40");
    console.FView.Repaint();
    console.FView.SetStatus(kIndexesOff);
    console.FView.Repaint();
    console.FView.Finish();
    const std::string out = console.FOut.str();
    // Two draws of one line, each from its start; one line end, at the finish.
    EXPECT_EQ(out.find("\r\x1B[K"), 0u);
    EXPECT_NE(out.find("\r\x1B[K" + kIndexesOff.substr(0, 10)), std::string::npos);
    // Repaints write no newline; only Finish ends the line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    // The stage that switches the indexes shows no estimate of its own.
    const std::string last = out.substr(out.rfind("\r\x1B[K"));
    EXPECT_EQ(last.find("Tempo restante"), std::string::npos) << last;
}

TEST(ConsoleView, PlainLinesWithoutATerminal) {
    TConsole console(false);
    console.FView.SetStatus(kStaging);
    console.FView.SetProgressMax(100);
    console.FView.Repaint();
    // The expected text shows a line only when the percent, rounded down to a multiple of five,
    // changes: positions 1 to 4 all give 0%, so only the first prints; position 10 prints 10% with
    // an estimate ending in 0, since 10 % 10 is 0.
    for (int position = 1; position <= 12; ++position) {
        console.FView.SetProgressPosition(position);
        console.FView.SetRemaining("Tempo restante: 00:00:0" + std::to_string(position % 10));
        console.FView.Repaint();
    }
    EXPECT_EQ(console.FOut.str(),
              "Importando dados para tabela tempor\xC3\xA1ria...\n"
              "    0% Tempo restante: 00:00:01\n"
              "    5% Tempo restante: 00:00:05\n"
              "   10% Tempo restante: 00:00:00\n");
}

TEST(ConsoleView, QuestionAndMessages) {
    const std::string question =
        "Sobrep\xF5"
        "e?";
    // Interactive with no preset answer reads a line: s, S or y mean yes; n, an empty line or end
    // of input mean no. A preset answer wins over the input, and without a terminal or preset the
    // answer is no.
    const struct Case {
        bool interactive;
        std::optional<bool> answer;
        const char* input;
        bool expected;
    } cases[] = {
        {true, {}, "s\n", true},   {true, {}, "S\n", true},   {true, {}, "y\n", true},
        {true, {}, "n\n", false},  {true, {}, "\n", false},   {true, {}, "", false},
        {true, true, "n\n", true}, {false, {}, "s\n", false}, {false, true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TConsole console(c.interactive, c.answer, c.input);
        EXPECT_EQ(console.FView.AskYesNo(question), c.expected);
        // rfind from position 0 checks that the output starts with the question in UTF-8, also
        // when no input is read.
        EXPECT_EQ(console.FOut.str().rfind("Sobrep\xC3\xB5"
                                           "e?",
                                           0),
                  0u)
            << console.FOut.str();
    }

    TConsole console(false);
    // An error gets the prefix "Erro: " and its detail on an indented line of its own.
    console.FView.ShowError("Erro na cria\xE7\xE3o da tabela tempor\xE1ria.", "no permission");
    // A carriage return inside a message is written as a line break.
    console.FView.ShowMessage("linha 1\rlinha 2");
    EXPECT_EQ(console.FOut.str(),
              "Erro: Erro na cria\xC3\xA7\xC3\xA3o da tabela tempor\xC3\xA1ria.\n"
              "  no permission\n"
              "linha 1\nlinha 2\n");
}

TEST(CommandLine, Options) {
    const struct Case {
        std::vector<std::string> args;
        std::vector<std::string> databases;
        std::optional<bool> answer;
        bool json;
        std::string error;
    } cases[] = {
        {{"a.fdb"}, {"a.fdb"}, {}, false, ""},
        {{"--yes", "a.fdb", "srv/3051:/b.fdb", "--json"},
         {"a.fdb", "srv/3051:/b.fdb"},
         true,
         true,
         ""},
        {{"--no", "--work-dir", "/w", "--release-dir", "/r", "a"}, {"a"}, false, false, ""},
        {{"--", "-strange.fdb"}, {"-strange.fdb"}, {}, false, ""},
        {{}, {}, {}, false, "nenhum banco de dados"},
        {{"--work-dir"}, {}, {}, false, "falta a pasta depois de --work-dir"},
        {{"--frobnicate", "a"}, {}, {}, false, "argumento inv\xC3\xA1lido: --frobnicate"},
        {{"a", "--user"}, {}, {}, false, "falta o nome do usu\xC3\xA1rio depois de --user"},
        {{"--user", "", "a"}, {}, {}, false, "falta o nome do usu\xC3\xA1rio depois de --user"},
        {{"--release-dir", "", "a"}, {"a"}, {}, false, ""},
    };
    // "--" ends the options, so a name starting with a dash is a database; an empty --user value
    // is an error, while an empty --release-dir is accepted. When an error is expected, the other
    // fields are not checked.
    for (const Case& c : cases) {
        const TOptions options = ParseOptions(c.args);
        EXPECT_EQ(options.error, c.error);
        if (!c.error.empty())
            continue;
        EXPECT_EQ(options.databases, c.databases);
        EXPECT_EQ(options.answer, c.answer);
        EXPECT_EQ(options.json, c.json);
    }
    // --help is no error even without a database, unlike an empty argument list.
    EXPECT_TRUE(ParseOptions({"--help"}).error.empty());
    EXPECT_EQ(ParseOptions({"--work-dir", "/w", "--release-dir", "/r", "x"}).releaseDir, "/r");
    EXPECT_EQ(ParseOptions({"--user", "OUTRO", "x"}).user, "OUTRO");
}

// A run's result with only what the command line reads of it.
TDatabaseRun Ran(const std::string& database, TRunOutcome outcome, int32_t moved = 0) {
    // applied is true only for the two completed outcomes; 3723 seconds is 1 h 2 min 3 s, which
    // the table shows as 01:02:03.
    TRunResult result;
    result.outcome = outcome;
    result.moved = moved;
    result.applied = outcome == TRunOutcome::Completed || outcome == TRunOutcome::CompletedRefused;
    result.message = IsError(outcome) ? "Erro de acesso ao BD" : "1 Registros atualizados.";
    result.seconds = 3723;
    return {database, result};
}

// Read together, the cases rank the outcomes from worst: ProcessError (2), AccessError (1),
// Cancelled (4), Stopped (3), CompletedRefused (5), Completed (0); the exit status is that of the
// worst run, so its number is not the rank.
TEST(CommandLine, TheWorstOutcomeDecidesTheExitStatus) {
    using O = TRunOutcome;
    const struct Case {
        std::vector<TDatabaseRun> runs;
        int expected;
    } cases[] = {
        {{Ran("a", O::Completed)}, 0},
        {{Ran("a", O::Completed), Ran("b", O::CompletedRefused)}, 5},
        {{Ran("a", O::CompletedRefused), Ran("b", O::Stopped)}, 3},
        {{Ran("a", O::Stopped), Ran("b", O::Cancelled)}, 4},
        {{Ran("a", O::Cancelled), {"b", std::nullopt}}, 4},  // skipped after a cancel
        {{Ran("a", O::AccessError), Ran("b", O::Cancelled), Ran("c", O::Completed)}, 1},
        {{Ran("a", O::AccessError), Ran("b", O::ProcessError)}, 2},
    };
    // A run left as nullopt was never executed and adds nothing to the ranking.
    for (const Case& c : cases)
        EXPECT_EQ(ExitCodeOf(c.runs), c.expected);
}

TEST(CommandLine, TableAndJson) {
    const std::vector<TDatabaseRun> runs = {
        Ran("/srv/lumexbd.fdb", TRunOutcome::Completed, 1054501),
        Ran("127.0.0.1/1:/none.fdb", TRunOutcome::AccessError),
        {"/srv/vortanbd.fdb", std::nullopt},
    };
    // The first column is as wide as the longest name (21 characters) plus two spaces; records are
    // right-aligned, and a run not executed shows "-" for records and time.
    EXPECT_EQ(OutcomeTable(runs),
              "Banco de dados         Resultado              Registros     Tempo\n"
              "/srv/lumexbd.fdb       conclu\xC3\xAD"
              "do                1054501  01:02:03\n"
              "127.0.0.1/1:/none.fdb  erro de acesso ao BD           0  01:02:03\n"
              "/srv/vortanbd.fdb      n\xC3\xA3o executado                  -         -\n");

    // The JSON is an array with one object per run, in the order given; a run not executed is
    // "skipped" and not applied.
    const nlohmann::json json = nlohmann::json::parse(OutcomeJson(runs));
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["database"], "/srv/lumexbd.fdb");
    EXPECT_EQ(json[0]["outcome"], "completed");
    EXPECT_EQ(json[0]["exitCode"], 0);
    EXPECT_EQ(json[0]["applied"], true);
    EXPECT_EQ(json[0]["recordsUpdated"], 1054501);
    EXPECT_EQ(json[0]["seconds"], 3723);
    EXPECT_EQ(json[0]["wireCompressed"], false);
    EXPECT_EQ(json[0]["error"], "");
    EXPECT_EQ(json[1]["outcome"], "access-error");
    EXPECT_EQ(json[1]["exitCode"], 1);
    EXPECT_EQ(json[1]["error"], "Erro de acesso ao BD");
    EXPECT_EQ(json[2]["outcome"], "skipped");
    EXPECT_EQ(json[2]["applied"], false);
}

}  // namespace
