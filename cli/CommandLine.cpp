/*
 * Turns command-line words into TOptions, and run results into an exit status, a text table and a
 * JSON report. ParseOptions walks the words once and hands each option to TakeOption, which looks
 * it up in kFlags and then in kValued; the first error stops the walk. All three reports go
 * through RowOf, which gives each outcome, or a database never run, its script name, table text
 * and exit code, so they agree. ExitCodeOf picks the worst code by its place in kSeverity.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/ConsoleView.h"
#include "common/AnsiText.h"
#include "common/TimeOfDay.h"
#include "database/Release.h"

namespace cep {

namespace {

// What an outcome means: its name for scripts, its text in the table and
// the exit status it gives.
struct TOutcomeRow {
    const char* name;
    const char* text;  // UTF-8
    int exitCode;
};

TOutcomeRow RowOf(TRunOutcome outcome) {
    switch (outcome) {
        case TRunOutcome::Completed:
            return {"completed",
                    "conclu\xC3\xAD"
                    "do",
                    kExitCompleted};  // concluído
        case TRunOutcome::CompletedRefused:
            return {"completed-refused",
                    "conclu\xC3\xAD"
                    "do, com rejeitados",
                    kExitRefused};
        case TRunOutcome::AccessError:
            return {"access-error", "erro de acesso ao BD", kExitAccess};
        case TRunOutcome::ProcessError:
            // ProcessError leaves the switch and shares the return below with any value the cases
            // do not name, so both give process-error.
            break;
        case TRunOutcome::Stopped:
            return {"stopped", "parado, nada aplicado", kExitStopped};
        case TRunOutcome::Cancelled:
            return {"cancelled", "cancelado", kExitCancelled};
    }
    return {"process-error", "erro no processo", kExitProcess};
}

// A database whose turn never came counts as cancelled.
TOutcomeRow RowOf(const std::optional<TRunResult>& result) {
    return result ? RowOf(result->outcome)
                  : TOutcomeRow{"skipped", "n\xC3\xA3o executado", kExitCancelled};  // não
}

// From the best exit status to the worst.
constexpr int kSeverity[] = {kExitCompleted, kExitRefused, kExitStopped,
                             kExitCancelled, kExitAccess,  kExitProcess};

// The rank is the code's place in kSeverity, so kExitAccess gives 4. A code not in the list gives
// 6, one past the end, and so ranks worse than every listed code.
int SeverityOf(int code) {
    return static_cast<int>(std::find(std::begin(kSeverity), std::end(kSeverity), code) -
                            std::begin(kSeverity));
}

// Width is measured in Utf8Columns' columns, not bytes, so accented text lines up. Text already as
// wide as `columns`, or wider, comes back whole and is never cut.
std::string Padded(const std::string& utf8, int columns) {
    const int taken = Utf8Columns(utf8);
    return taken >= columns ? utf8
                            : utf8 + std::string(static_cast<std::size_t>(columns - taken), ' ');
}

/// An option without a value, and what it sets.
struct TFlag {
    const char* name;
    void (*set)(TOptions& options);
};

// TakeOption tries these before kValued. --yes and --no set the same field, so the later one on
// the line wins.
const TFlag kFlags[] = {
    {"--help", [](TOptions& o) { o.help = true; }},
    {"-h", [](TOptions& o) { o.help = true; }},
    {"--version", [](TOptions& o) { o.version = true; }},
    {"--yes", [](TOptions& o) { o.answer = true; }},
    {"--no", [](TOptions& o) { o.answer = false; }},
    {"--json", [](TOptions& o) { o.json = true; }},
};

/// An option followed by its value, the message when the value is missing,
/// and whether an empty value is one.
struct TValued {
    const char* name;
    std::string TOptions::*value;
    const char* missing;
    bool emptyTaken;
};

// With emptyTaken, an empty word after the option counts as its value; --user needs a non-empty
// one.
const TValued kValued[] = {
    {"--work-dir", &TOptions::workDir, "falta a pasta depois de --work-dir", true},
    {"--release-dir", &TOptions::releaseDir, "falta a pasta depois de --release-dir", true},
    // "falta o nome do usuário depois de --user"
    {"--user", &TOptions::user, "falta o nome do usu\xC3\xA1rio depois de --user", false},
};

/// Takes the option args[i], and its value (moving `i` past it); an unknown
/// option or a missing value sets the error.
void TakeOption(const std::vector<std::string>& args, std::size_t& i, TOptions& options) {
    const std::string& arg = args[i];
    for (const TFlag& flag : kFlags) {
        if (arg == flag.name) {
            flag.set(options);
            return;
        }
    }
    for (const TValued& valued : kValued) {
        if (arg != valued.name)
            continue;
        // The value is missing only when the option is the last word, or when the next word is
        // empty and not taken. Any other next word is taken as it stands, so `--user --yes` sets
        // the user to "--yes".
        if (i + 1 == args.size() || (args[i + 1].empty() && !valued.emptyTaken))
            options.error = valued.missing;
        else
            options.*valued.value = args[++i];
        return;
    }
    options.error = "argumento inv\xC3\xA1lido: " + arg;  // inválido
}

}  // namespace

TOptions ParseOptions(const std::vector<std::string>& args) {
    TOptions options;
    // The loop ends at the first error, so later words are never looked at and the first error's
    // message is the one kept.
    for (std::size_t i = 0; i < args.size() && options.error.empty(); ++i) {
        const std::string& arg = args[i];
        // After "--", every remaining word is a database, even one that starts with '-'.
        if (arg == "--") {
            options.databases.insert(options.databases.end(), args.begin() + i + 1, args.end());
            break;
        }
        // A word that does not start with '-', or a lone '-', is a database name.
        if (arg.rfind("-", 0) != 0 || arg.size() == 1)
            options.databases.push_back(arg);
        else
            TakeOption(args, i, options);
    }
    // --help or --version alone makes a complete command line; otherwise at least one database is
    // needed.
    if (options.error.empty() && options.databases.empty() && !options.help && !options.version)
        options.error = "nenhum banco de dados";
    return options;
}

int ExitCodeOf(TRunOutcome outcome) {
    return RowOf(outcome).exitCode;
}

// With no runs the result is kExitCompleted. A database whose turn never came counts as cancelled
// through RowOf.
int ExitCodeOf(const std::vector<TDatabaseRun>& runs) {
    int worst = kExitCompleted;
    for (const TDatabaseRun& run : runs) {
        const int code = RowOf(run.result).exitCode;
        if (SeverityOf(code) > SeverityOf(worst))
            worst = code;
    }
    return worst;
}

std::string OutcomeTable(const std::vector<TDatabaseRun>& runs) {
    const std::string headings[] = {"Banco de dados", "Resultado", "Registros", "Tempo"};
    // Both text columns are sized to their widest entry, headings included, before any row is
    // built.
    int databaseWidth = Utf8Columns(headings[0]);
    int outcomeWidth = Utf8Columns(headings[1]);
    for (const TDatabaseRun& run : runs) {
        databaseWidth = std::max(databaseWidth, Utf8Columns(run.database));
        outcomeWidth = std::max(outcomeWidth, Utf8Columns(RowOf(run.result).text));
    }
    auto row = [&](const std::string& database, const std::string& outcome,
                   const std::string& records, const std::string& time) {
        char numbers[64];
        // Counts and times are right-aligned in 10 and 8 characters.
        std::snprintf(numbers, sizeof numbers, "%10s  %8s", records.c_str(), time.c_str());
        return Padded(database, databaseWidth) + "  " + Padded(outcome, outcomeWidth) + "  " +
               numbers + "\n";
    };
    std::string table = row(headings[0], headings[1], headings[2], headings[3]);
    for (const TDatabaseRun& run : runs) {
        const std::string records = run.result ? std::to_string(run.result->moved) : "-";
        // FormatHms is given the time as a fraction of a day: 90 s becomes 90 / 86400, about
        // 0.00104.
        const std::string time =
            run.result ? FormatHms(run.result->seconds / 86400.0) : std::string("-");
        table += row(run.database, RowOf(run.result).text, records, time);
    }
    return table;
}

std::string OutcomeJson(const std::vector<TDatabaseRun>& runs, bool sampleData) {
    // ordered_json keeps keys in the order they are set, so every entry lists them the same way.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TDatabaseRun& run : runs) {
        // Every entry has every key: one whose turn never came has a run of
        // nothing, cancelled.
        TRunResult nothing;
        nothing.outcome = TRunOutcome::Cancelled;
        nothing.reason = TStopReason::Cancelled;
        const TRunResult& r = run.result ? *run.result : nothing;
        const TOutcomeRow row = RowOf(run.result);
        nlohmann::ordered_json entry;
        entry["database"] = run.database;
        entry["outcome"] = row.name;
        entry["reason"] = StopReasonCode(r.reason);
        entry["exitCode"] = row.exitCode;
        entry["applied"] = r.applied;
        entry["version"] = CEP_FILE_VERSION;
        entry["releaseDate"] = ReleaseDate;
        entry["sampleData"] = sampleData;
        entry["recordsUpdated"] = r.moved;
        entry["recordsNew"] = r.merge.inserted;
        entry["recordsChanged"] = r.merge.updated;
        // Only an applied run reports unchanged records: a source of 1000 with 30 inserted and 70
        // updated gives 900.
        entry["recordsUnchanged"] =
            r.applied ? r.merge.source - r.merge.inserted - r.merge.updated : 0;
        entry["removed"] = r.rowsDeleted;
        entry["withdrawnListed"] = r.deleted;
        entry["refused"] = r.refusedRecords;
        entry["refusedMunicipalities"] = r.refusedMunicipalities;
        // Rounded to milliseconds: 12.34567 becomes 12.346.
        entry["seconds"] = std::round(r.seconds * 1000) / 1000;
        entry["wireCompressed"] = r.wireCompressed;
        entry["message"] = DisplayUtf8(r.message);
        // The message always goes in message; error repeats it only for an outcome that IsError
        // counts as an error, and is empty otherwise.
        entry["error"] = IsError(r.outcome) ? DisplayUtf8(r.message) : std::string();
        entry["detail"] = DisplayUtf8(r.detail);
        entry["stopMessage"] = DisplayUtf8(r.stopMessage);
        nlohmann::ordered_json notes = nlohmann::ordered_json::array();
        for (const std::string& note : r.notes)
            notes.push_back(DisplayUtf8(note));
        entry["notes"] = notes;
        list.push_back(entry);
    }
    // Invalid UTF-8 in an engine's text must not stop the report.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace cep
