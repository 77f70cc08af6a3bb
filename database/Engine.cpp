/*
 * Decides whether a connection to a database path asks for wire compression, reads named values
 * from connection parameter lines, and reopens a connection with its own parameters. For
 * compression, HostOf pulls the host out of the path and IsLoopback tests it, but only for paths
 * IsRemoteDatabase accepts.
 */
#include "database/Engine.h"

#include "common/AnsiText.h"

namespace cep {

namespace {

// The host of a database over the network: "host:path", "host/port:path",
// "[v6]/port:path", "inet://host:port/path".
std::string_view HostOf(std::string_view path) {
    if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos)
        path = path.substr(scheme + 3);
    if (path.substr(0, 1) == "[") {
        const std::size_t close = path.find(']');
        // A bracketed IPv6 host without its closing bracket gives back the whole rest of the path.
        return close == std::string_view::npos ? path : path.substr(1, close - 1);
    }
    // The host ends at the first colon or slash: "db/3050:/x" gives "db".
    return path.substr(0, path.find_first_of(":/"));
}

bool IsLoopback(std::string_view host) {
    const std::string lower = AsciiLowerCase(host);
    return lower == "localhost" || lower.starts_with("127.") || lower == "::1" ||
           lower.starts_with("localhost.");
}

}  // namespace

bool AsksWireCompression(std::string_view path, const char* setting) {
    if (!IsRemoteDatabase(path))
        return false;
    // Only the exact texts "0" and "1" override; anything else, including null, falls through to
    // the loopback test.
    if (setting != nullptr &&
        (std::string_view(setting) == "0" || std::string_view(setting) == "1"))
        return *setting == '1';
    return !IsLoopback(HostOf(path));
}

std::string TConnectionParams::Value(std::string_view name) const {
    for (const std::string& line : lines) {
        // Lines without '=' are skipped, and the first matching name wins over later duplicates.
        const auto eq = line.find('=');
        if (eq != std::string::npos && std::string_view(line).substr(0, eq) == name)
            return line.substr(eq + 1);
    }
    return {};
}

void Reconnect(TConnection& connection) {
    const TConnectionParams params = connection.Params();
    connection.CloseConnection();
    connection.OpenConnection(params);
}

}  // namespace cep
