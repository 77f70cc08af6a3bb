#pragma once

// The engine's client library. On Linux the program is linked with it; on
// Windows fbclient.dll is loaded on first use, where Firebird's own tools
// look for it: beside the program, then in the Firebird installation the
// registry names, then along the search path. Private to database/firebird/.

#include <firebird/Interface.h>

#include <cstdint>
#include <string>

namespace cep::firebird {

/// The engine's master interface; none when the client library is missing,
/// and then LibraryProblem() says why.
Firebird::IMaster* LoadMaster();

/// Why the client library could not be had (in Portuguese, naming the file
/// and what to install); empty once it is loaded.
std::string LibraryProblem();

/// The unsigned little-endian integer of `length` bytes (at most 8) at `p`,
/// as the engine's information buffers give their numbers.
uint64_t InfoInteger(const unsigned char* p, int length);

}  // namespace cep::firebird
