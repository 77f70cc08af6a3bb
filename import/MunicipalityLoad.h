#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import/RunContext.h"

namespace cep {

class TPackedCall;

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

/// One statement that writes every municipality line packed into its
/// parameters by PackMunicipality, in order, by update-or-insert.
std::string BuildMunicipalityPackedUpsert();
/// Adds a municipality line to `call` as BuildMunicipalityPackedUpsert takes
/// it; false when the call has no room left for it.
bool PackMunicipality(std::string_view line, TPackedCall& call);

/// The municipality stage: reads TAB_MUNI and compares it with `fileName`
/// ("TempMuni.txt") line by line, with the stage's status and progress,
/// writing nothing. A database without TAB_MUNI gets the plain message "Erro
/// na atulaização da tabela de Município." once and no change; so does each
/// line whose code came before in the file, and those lines are counted in
/// FRefusedMunicipalities. Stops after the current line when a cancel is
/// requested. Raises on a file error and on any failure that is not the
/// table's absence.
TMunicipalityChanges CompareMunicipalities(TRunContext& run, const std::string& fileName);

/// Writes `changes` in `apply`, a transaction the caller ends: each line by
/// update-or-insert, so rows that did not change are never touched and rows
/// other tables refer to keep their code, as many lines to a call as it
/// holds. A line whose values the table refuses (a name too long) gets the
/// message and is counted: its call, which then changed nothing, is sent
/// again in halves down to the line. A withdrawn code is deleted only when
/// nothing refers to it (a foreign key or a delete trigger of the
/// applications refuses the delete: the row stays). Returns the withdrawn
/// codes that stayed. Raises any other failure (a lock held by another
/// transaction, missing rights, a lost connection).
int32_t ApplyMunicipalities(TRunContext& run, TTransaction& apply,
                            const TMunicipalityChanges& changes);

}  // namespace cep
