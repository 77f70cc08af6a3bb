/*
 * Compares the municipality data set with TAB_MUNI and then writes the differences.
 * CompareMunicipalities loads the stored rows into a map. It walks the file line by line, keeping
 * the lines whose code is new or whose name differs and refusing repeated codes. Codes the table
 * has and the file never named become the withdrawn list. ApplyMunicipalities later writes the
 * kept lines through packed update-or-insert calls in the caller's transaction, halving a refused
 * call down to single statements, and then deletes the withdrawn codes. Refused lines are counted
 * in run.FRefusedMunicipalities.
 */
#include "import/MunicipalityLoad.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <set>

#include "common/AnsiText.h"
#include "common/FileSize.h"
#include "common/RecordLayout.h"
#include "common/TextFile.h"
#include "import/LineProgress.h"
#include "import/PackedCall.h"

namespace cep {

namespace {

const char kStatusMunicipalities[] = "Importando dados Munic\xEDpio...";  // Município
const char kMunicipalityError[] =
    "Erro na atulaiza\xE7\xE3o da tabela de Munic\xEDpio.";  // atulaização ... Município
// "Código de município repetido na versão de dados: "
const char kRepeatedCode[] = "C\xF3\x64igo de munic\xEDpio repetido na vers\xE3o de dados: ";

// The code is the first six characters; a shorter line yields what it has, since substr clamps the
// count.
std::string_view CodeOf(std::string_view line) {
    return line.substr(0, 6);
}

// The name is up to 30 characters after the code; the size check also keeps substr from raising on
// lines shorter than six characters.
std::string_view NameOf(std::string_view line) {
    return line.size() > 6 ? line.substr(6, 30) : std::string_view();
}

std::string Values(std::string_view line) {
    return QuoteSql(CodeOf(line)) + ", " + QuoteSql(NameOf(line));
}

// The table's rows, code to name, both without CHAR padding.
std::map<std::string, std::string> StoredMunicipalities(TRunContext& run) {
    std::map<std::string, std::string> stored;
    const std::unique_ptr<TQuery> query = run.dbsMain.CreateQuery();
    // Raises TDatabaseError when TAB_MUNI is absent; CompareMunicipalities tolerates only that
    // failure.
    query->OpenSelect("SELECT ID_MUNIC, NM_MUNIC FROM TAB_MUNI");
    for (; !query->AtEnd(); query->Next())
        stored.emplace(RightTrimmed(query->ColumnText("ID_MUNIC")),
                       RightTrimmed(query->ColumnText("NM_MUNIC")));
    query->CloseSelect();
    return stored;
}

// Writes `lines` by update-or-insert, as many to a call as it holds.
void WriteMunicipalities(TRunContext& run, TTransaction& apply, TQuery& query,
                         const std::vector<std::string>& lines) {
    // With no changed line, no statement is prepared.
    if (lines.empty())
        return;
    // One prepared block serves every call of this stage.
    const std::unique_ptr<TStatement> block =
        run.dbsMain.Prepare(BuildMunicipalityPackedUpsert(), apply);
    // The call as packed while it was filled; a part of it, packed again,
    // fits where the call did.
    TPackedCall call, part;
    // [callFirst, callLast) is the range already packed in `call`; send matches against it to
    // reuse those parameters.
    std::size_t callFirst = 0, callLast = 0;
    auto send = [&](std::size_t first, std::size_t last) {
        if (first == callFirst && last == callLast) {
            block->Execute(apply, call.Values());
            return;
        }
        part.Clear();
        for (std::size_t i = first; i < last; ++i)
            PackMunicipality(lines[i], part);
        block->Execute(apply, part.Values());
    };
    // A single line goes as its own upsert through the work query. A refused row is reported and
    // counted, and the loop goes on; any other failure ends the stage.
    auto single = [&](std::size_t i) {
        try {
            query.RunStatement(BuildMunicipalityUpsert(lines[i]));
        } catch (const TDatabaseError& e) {
            if (!e.IsRowRefused())
                throw;
            ++run.FRefusedMunicipalities;
            run.FView.ShowMessage(kMunicipalityError, e.what());
        }
    };
    while (callFirst < lines.size()) {
        call.Clear();
        callLast = callFirst;
        // Stops at the first line the call cannot hold; that line opens the next call.
        while (callLast < lines.size() && PackMunicipality(lines[callLast], call))
            ++callLast;
        SendHalving(callFirst, callLast, send, single);
        callFirst = callLast;
    }
}

}  // namespace

std::string BuildMunicipalityInsert(std::string_view line) {
    return "INSERT INTO TAB_MUNI (ID_MUNIC,NM_MUNIC) VALUES (" + Values(line) + ")";
}

std::string BuildMunicipalityUpsert(std::string_view line) {
    return "UPDATE OR INSERT INTO TAB_MUNI (ID_MUNIC,NM_MUNIC) VALUES (" + Values(line) +
           ") MATCHING (ID_MUNIC)";
}

// The widths follow the column lengths, so F0 takes the code and F1 the name.
std::string BuildMunicipalityPackedUpsert() {
    static constexpr std::array<int, 2> kWidths = {static_cast<int>(kMuniCodeLength),
                                                   static_cast<int>(kMuniNameMaxLength)};
    return BuildPackedBlock(kWidths,
                            "UPDATE OR INSERT INTO TAB_MUNI (ID_MUNIC,NM_MUNIC) VALUES (:F0, :F1) "
                            "MATCHING (ID_MUNIC)");
}

bool PackMunicipality(std::string_view line, TPackedCall& call) {
    const std::array<std::string_view, 2> fields = {CodeOf(line), NameOf(line)};
    return call.Add(fields);
}

TMunicipalityChanges CompareMunicipalities(TRunContext& run, const std::string& fileName) {
    // Progress is measured against the file's size in bytes, advanced by each line's length.
    TLineProgress progress(run, kStatusMunicipalities, FileSizeOf(fileName));
    TTextReader file(fileName);
    progress.Start();  // before the table is read: the estimate includes it
    TMunicipalityChanges changes;
    std::map<std::string, std::string> stored;
    try {
        stored = StoredMunicipalities(run);
    } catch (const TDatabaseError& e) {
        if (e.Failure() != TDatabaseFailure::UnknownObject)
            throw;
        run.FView.ShowMessage(kMunicipalityError, e.what());
        return changes;  // no TAB_MUNI: one message, no change
    }
    // Trimmed codes in file order; the first line of a code wins and later ones are refused.
    std::set<std::string> seen;
    int32_t counter = 0;
    std::string line;
    while (!file.AtEnd()) {
        file.ReadLine(line);
        ++counter;
        progress.LineRead(line.size());
        const std::string code = RightTrimmed(std::string(CodeOf(line)));
        if (!seen.insert(code).second) {
            ++run.FRefusedMunicipalities;
            run.FView.ShowMessage(kMunicipalityError, kRepeatedCode + code);
        } else {
            const auto row = stored.find(code);
            // Example: the stored name "Foo" and the line's "Foo   " compare equal after trimming,
            // so the line is skipped. A new code or another name keeps the whole untrimmed line.
            if (row == stored.end() || row->second != RightTrimmed(std::string(NameOf(line))))
                changes.lines.push_back(line);
        }
        // Lets the front end deliver a cancel. Returning here leaves `withdrawn` empty, since the
        // table-wide comparison below never runs.
        run.FView.ProcessMessages();
        if (run.FCancelRequested)
            return changes;
        progress.Show(counter);
    }
    // A repeated code was still seen, so it is never withdrawn.
    for (const auto& [code, name] : stored)
        if (seen.count(code) == 0)
            changes.withdrawn.push_back(code);
    return changes;
}

int32_t ApplyMunicipalities(TRunContext& run, TTransaction& apply,
                            const TMunicipalityChanges& changes) {
    // The query is bound to `apply`, so the single statements and the deletes share the packed
    // calls' transaction.
    const std::unique_ptr<TQuery> query = run.dbsMain.CreateQuery(&apply);
    WriteMunicipalities(run, apply, *query, changes.lines);
    int32_t kept = 0;
    for (const std::string& code : changes.withdrawn) {
        try {
            query->RunStatement("DELETE FROM TAB_MUNI WHERE ID_MUNIC = " + QuoteSql(code));
        } catch (const TDatabaseError& e) {
            // Referred to by the applications' rows (a foreign key, a delete
            // trigger of theirs): the row stays. Anything about the
            // connection or the locks ends the run.
            if (e.Failure() == TDatabaseFailure::ConnectionLost ||
                e.Failure() == TDatabaseFailure::Cancelled ||
                e.Failure() == TDatabaseFailure::LockConflict ||
                e.Failure() == TDatabaseFailure::NoPermission)
                throw;
            // Kept codes are only counted; the rest of the list is still attempted.
            ++kept;
        }
    }
    return kept;
}

}  // namespace cep
