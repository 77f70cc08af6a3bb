#pragma once

#include <string>

namespace cep {

/// Makes the process ready for the engine; call it once, before the first
/// database call and before any thread is started.
///
/// - File names: the client converts a database path from the process's
///   character set, so a C or POSIX locale refuses every path with an accent.
///   The character-type category becomes the user's locale when that is
///   UTF-8, "C.UTF-8" otherwise (paths on Linux are UTF-8 bytes).
/// - The lock folder: the embedded engine keeps its lock files in
///   $FIREBIRD_LOCK, by default /tmp/firebird, which a Firebird server on the
///   machine owns (firebird:firebird 0770). When FIREBIRD_LOCK is not set and
///   that folder exists but this user cannot use it, the engine gets a folder
///   of the user's own. A database file stays safe: the engine locks the file
///   itself, so one that another engine instance holds is still refused.
///
/// Returns the lock folder it chose, empty when it left the engine's own.
std::string PrepareEngineEnvironment();

/// The lock folder PrepareEngineEnvironment gives a user who cannot use the
/// shared one: $XDG_RUNTIME_DIR/cep-atualiza-firebird when that variable
/// names a folder, else /tmp/cep-atualiza-firebird-UID.
std::string PrivateLockFolder();

}  // namespace cep
