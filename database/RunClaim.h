#pragma once

#include <memory>
#include <string>

#include "database/Engine.h"
#include "database/StageContext.h"

namespace cep {

/// Seconds a run waits for a table another transaction holds.
inline constexpr int kClaimWaitSeconds = 10;

/// The run's hold on its database: a transaction with the staging table
/// TAB_CEP_TEMP reserved for its writes alone, taken once the user has
/// agreed, and kept until the run ends. The staging load writes through it.
/// A second run on the same database, from this machine or another, cannot
/// take it, and stops; the hold ends with the transaction, also when its
/// holder dies (the server rolls back a lost client's transaction). The
/// applications' tables are not held: other programs keep reading and
/// writing TAB_CEP and TAB_MUNI meanwhile. Returns the transaction, or none
/// after the message "A tabela de CEP está em uso por outra atualização ou
/// por outro programa." (the engine's reason as detail), the stop reason set.
/// Raises any other failure.
std::unique_ptr<TTransaction> ClaimDatabase(TStageContext& run);

/// The transaction that applies the release, started when the release is
/// about to be written: TAB_CEP reserved for its writes alone, from the
/// switch of its indexes and the merge to the commit. Returns none, after the
/// same message, when another transaction holds TAB_CEP or has uncommitted
/// changes of it. Raises any other failure.
std::unique_ptr<TTransaction> StartApply(TStageContext& run);

/// The message both give when a table is held elsewhere.
void ShowInUse(TStageContext& run, const std::string& reason);

}  // namespace cep
