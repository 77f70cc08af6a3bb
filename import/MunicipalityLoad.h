#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/RunContext.h"

namespace cep {

/// INSERT INTO TAB_MUNI (ID_MUNIC,NM_MUNIC) VALUES (...) for one line.
std::string BuildMunicipalityInsert(std::string_view line);
/// UPDATE OR INSERT INTO TAB_MUNI (ID_MUNIC,NM_MUNIC) VALUES (...) MATCHING
/// (ID_MUNIC) for one line: the row of its code gets the line's name, or is
/// added.
std::string BuildMunicipalityUpsert(std::string_view line);

/// What the release changes in TAB_MUNI: the lines whose code is missing or
/// whose name differs, and the codes the table has and the release no longer
/// lists.
struct TMunicipalityChanges {
    std::vector<std::string> lines;
    std::vector<std::string> withdrawn;
};

/// Municipality lines written in one call of the apply. An EXECUTE BLOCK
/// holds at most 256 contexts, and an update-or-insert takes several of them
/// (100 of them are too many).
inline constexpr std::size_t kMunicipalitiesPerCall = 50;

/// One statement that writes `lines` by update-or-insert: the plain
/// statement for one line, an EXECUTE BLOCK of them for more.
std::string BuildMunicipalityBatch(std::span<const std::string> lines);

/// The municipality stage: reads TAB_MUNI and compares it with `fileName`
/// ("TempMuni.txt") line by line, with the stage's status and progress,
/// writing nothing. A database without TAB_MUNI gets the plain message "Erro
/// na atulaização da tabela de Município." once and no change; so does each
/// line whose code came before in the file, and those lines are counted in
/// FRefusedMunicipalities. Stops after the current line when a cancel is
/// requested. Raises on a file error and on any failure that is not the
/// table's absence.
TMunicipalityChanges CompareMunicipalities(TRunContext& run, const std::string& fileName);

/// Writes `changes` through `query`, whose transaction the caller ends: each
/// line by update-or-insert, so rows that did not change are never touched
/// and rows other tables refer to keep their code, kMunicipalitiesPerCall
/// lines to a call. A line whose values the table refuses (a name too long)
/// gets the message and is counted: its call, which then changed nothing,
/// is sent again line by line. A
/// withdrawn code is deleted only when nothing refers to it (a foreign key
/// or a delete trigger of the applications refuses the delete: the row
/// stays). Returns the withdrawn codes that stayed. Raises any other failure
/// (a lock held by another transaction, missing rights, a lost connection).
int32_t ApplyMunicipalities(TRunContext& run, TQuery& query, const TMunicipalityChanges& changes);

}  // namespace cep
