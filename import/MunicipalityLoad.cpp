#include "import/MunicipalityLoad.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <set>

#include "common/AnsiText.h"
#include "common/FileSize.h"
#include "common/TextFile.h"
#include "import/LineProgress.h"

namespace cep {

namespace {

const char kStatusMunicipalities[] = "Importando dados Munic\xEDpio...";  // Município
const char kMunicipalityError[] =
    "Erro na atulaiza\xE7\xE3o da tabela de Munic\xEDpio.";  // atulaização ... Município
// "Código de município repetido na versão de dados: "
const char kRepeatedCode[] = "C\xF3\x64igo de munic\xEDpio repetido na vers\xE3o de dados: ";

std::string_view CodeOf(std::string_view line) {
    return line.substr(0, 6);
}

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
    query->OpenSelect("SELECT ID_MUNIC, NM_MUNIC FROM TAB_MUNI");
    for (; !query->AtEnd(); query->Next())
        stored.emplace(RightTrimmed(query->ColumnText("ID_MUNIC")),
                       RightTrimmed(query->ColumnText("NM_MUNIC")));
    query->CloseSelect();
    return stored;
}

}  // namespace

std::string BuildMunicipalityInsert(std::string_view line) {
    return "INSERT INTO TAB_MUNI (ID_MUNIC,NM_MUNIC) VALUES (" + Values(line) + ")";
}

std::string BuildMunicipalityUpsert(std::string_view line) {
    return "UPDATE OR INSERT INTO TAB_MUNI (ID_MUNIC,NM_MUNIC) VALUES (" + Values(line) +
           ") MATCHING (ID_MUNIC)";
}

std::string BuildMunicipalityBatch(std::span<const std::string> lines) {
    if (lines.size() == 1)
        return BuildMunicipalityUpsert(lines.front());
    std::string block = "EXECUTE BLOCK AS BEGIN\n";
    for (const std::string& line : lines)
        block += BuildMunicipalityUpsert(line) + ";\n";
    return block + "END";
}

TMunicipalityChanges CompareMunicipalities(TRunContext& run, const std::string& fileName) {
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
            if (row == stored.end() || row->second != RightTrimmed(std::string(NameOf(line))))
                changes.lines.push_back(line);
        }
        run.FView.ProcessMessages();
        if (run.FCancelRequested)
            return changes;
        progress.Show(counter);
    }
    for (const auto& [code, name] : stored)
        if (seen.count(code) == 0)
            changes.withdrawn.push_back(code);
    return changes;
}

int32_t ApplyMunicipalities(TRunContext& run, TQuery& query, const TMunicipalityChanges& changes) {
    const std::vector<std::string>& lines = changes.lines;
    for (std::size_t at = 0; at < lines.size(); at += kMunicipalitiesPerCall) {
        const std::span<const std::string> call =
            std::span(lines).subspan(at, std::min(kMunicipalitiesPerCall, lines.size() - at));
        try {
            query.RunStatement(BuildMunicipalityBatch(call));
            continue;
        } catch (const TDatabaseError& e) {
            if (!e.IsRowRefused())
                throw;
        }
        // A line the table refuses spoiled the call, which changed nothing:
        // line by line, to find it.
        for (const std::string& line : call) {
            try {
                query.RunStatement(BuildMunicipalityUpsert(line));
            } catch (const TDatabaseError& e) {
                if (!e.IsRowRefused())
                    throw;
                ++run.FRefusedMunicipalities;
                run.FView.ShowMessage(kMunicipalityError, e.what());
            }
        }
    }
    int32_t kept = 0;
    for (const std::string& code : changes.withdrawn) {
        try {
            query.RunStatement("DELETE FROM TAB_MUNI WHERE ID_MUNIC = " + QuoteSql(code));
        } catch (const TDatabaseError& e) {
            // Referred to by the applications' rows (a foreign key, a delete
            // trigger of theirs): the row stays. Anything about the
            // connection or the locks ends the run.
            if (e.Failure() == TDatabaseFailure::ConnectionLost ||
                e.Failure() == TDatabaseFailure::Cancelled ||
                e.Failure() == TDatabaseFailure::LockConflict ||
                e.Failure() == TDatabaseFailure::NoPermission)
                throw;
            ++kept;
        }
    }
    return kept;
}

}  // namespace cep
