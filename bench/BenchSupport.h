#pragma once

// What the benchmarks share: the administrator's connection parameters and
// a private Firebird server for their TCP runs.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "database/Engine.h"

namespace cep::bench {

using TSteady = std::chrono::steady_clock;

inline TConnectionParams Sysdba(const std::string& database) {
    return {{"SERVER NAME=" + database, "USER NAME=SYSDBA", "PASSWORD=corvinale"}};
}

/// Starts a private server kept under `dir` (tools/fbserver.sh) and returns
/// its address, "127.0.0.1/PORT"; empty when it did not start.
inline std::string StartPrivateServer(const std::string& dir) {
    const std::string command =
        std::string(CEP_SOURCE_DIR) + "/tools/fbserver.sh start " + dir + " >/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::string port;
    std::ifstream(dir + "/port") >> port;
    return "127.0.0.1/" + port;
}

/// Stops the server StartPrivateServer started under `dir`; false when it
/// did not stop.
inline bool StopPrivateServer(const std::string& dir) {
    const std::string command =
        std::string(CEP_SOURCE_DIR) + "/tools/fbserver.sh stop " + dir + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace cep::bench
