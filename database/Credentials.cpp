/*
 * Chooses the user and password for a database file by its name, offers them from the environment
 * instead, and opens the connection. ChooseCredentials lower-cases the file-name part of the path,
 * matches its prefix, and rebuilds the stored password with Descramble. EnvironmentCredentials
 * reads ISC_USER and ISC_PASSWORD. ConnectDatabase passes the three settings as name=value lines
 * and reports a refused connection through its out-parameters instead of raising.
 */
#include "database/Credentials.h"

#include <cstdlib>

#include "common/AnsiText.h"

namespace cep {

namespace {

// The application users' passwords, scrambled; each rebuilt with its key.
constexpr char kLumexKey[] = "morvalex9";
constexpr char kLumexStored[] = {'\x28', '\x1C', '\x53', '\x16', '\x15', '\x56'};
constexpr char kVortanKey[] = "quelma";
constexpr char kVortanStored[] = {'\x3D', '\x1F', '\x5F', '\x00', '\x06', '\x52'};

// Each stored array must have exactly six bytes, the size this parameter takes.
constexpr std::string_view Stored(const char (&bytes)[6]) {
    return {bytes, sizeof bytes};
}

// Cuts after the last backslash, colon or slash, so "C:\db\LumexBD.fdb" gives "LumexBD.fdb".
std::string_view FileNamePart(std::string_view path) {
    const std::size_t last = path.find_last_of("\\:/");
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

// "name=value", the value as it is.
std::string Line(std::string_view name, std::string_view value) {
    std::string line(name);
    line += '=';
    line += value;
    return line;
}

}  // namespace

TCredentials ChooseCredentials(std::string_view path) {
    // Matching ignores case and looks at the prefix only, so VortanBD2.fdb matches "vortanbd"; any
    // other name gets the default user.
    const std::string name = AnsiLowerCase(FileNamePart(path));
    if (name.substr(0, 7) == "lumexbd")
        return {"LUMEX_APP", Descramble(kLumexKey, Stored(kLumexStored))};
    if (name.substr(0, 8) == "vortanbd")
        return {"VORTAN_APP", Descramble(kVortanKey, Stored(kVortanStored))};
    return {"SYSDBA", "corvinale"};
}

std::string Descramble(std::string_view key, std::string_view stored) {
    // The key must be non-empty. One byte comes from its first byte less its length, modulo 256 (a
    // key "ab" would give 0x61 - 2 = 0x5F), and each stored byte is XORed with it, so the same
    // call also scrambles.
    const auto keyByte =
        static_cast<unsigned char>(static_cast<unsigned char>(key.front()) - key.size());
    std::string result;
    result.reserve(stored.size());
    for (const char byte : stored)
        result.push_back(static_cast<char>(static_cast<unsigned char>(byte) ^ keyByte));
    return result;
}

std::optional<TCredentials> EnvironmentCredentials() {
    const char* user = std::getenv("ISC_USER");
    if (user == nullptr || user[0] == '\0')
        return std::nullopt;
    const char* password = std::getenv("ISC_PASSWORD");
    // A missing password becomes empty; only the user variable decides whether these credentials
    // are offered.
    return TCredentials{user, password != nullptr ? password : ""};
}

bool ConnectDatabase(TConnection& dbsMain, const std::string& path, const std::string& user,
                     const std::string& password, std::string* reason, TDatabaseFailure* failure) {
    // A connection that is already open is closed first, so a retry with other credentials starts
    // fresh.
    if (dbsMain.IsConnected())
        dbsMain.CloseConnection();
    TConnectionParams params;
    params.lines.push_back(Line("SERVER NAME", path));
    params.lines.push_back(Line("USER NAME", user));
    params.lines.push_back(Line("PASSWORD", password));
    try {
        dbsMain.OpenConnection(params);
    } catch (const TDatabaseError& e) {
        // The run reports the failure from the closed connection; the
        // engine's text goes with it as the reason.
        if (reason != nullptr)
            *reason = e.what();
        if (failure != nullptr)
            *failure = e.Failure();
    }
    // The result is the connection's state: a database error is absorbed and reported through
    // reason and failure, each written only when its pointer is non-null, while any other
    // exception passes through.
    return dbsMain.IsConnected();
}

}  // namespace cep
