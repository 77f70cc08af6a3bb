#include "database/firebird/EngineSetup.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cep {

namespace {

constexpr char kSharedLockFolder[] = "/tmp/firebird";

#ifndef _WIN32
bool IsUtf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}
#endif

}  // namespace

std::string PrivateLockFolder() {
#ifdef _WIN32
    return {};
#else
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 &&
        S_ISDIR(info.st_mode) && access(runtime, W_OK | X_OK) == 0)
        return std::string(runtime) + "/cep-atualiza-firebird";
    return "/tmp/cep-atualiza-firebird-" + std::to_string(getuid());
#endif
}

std::string PrepareEngineEnvironment() {
#ifdef _WIN32
    return {};
#else
    if (std::setlocale(LC_CTYPE, "") == nullptr || !IsUtf8Locale())
        std::setlocale(LC_CTYPE, "C.UTF-8");

    const char* configured = std::getenv("FIREBIRD_LOCK");
    if (configured != nullptr && configured[0] != '\0')
        return {};
    struct stat info {};
    if (stat(kSharedLockFolder, &info) != 0 || access(kSharedLockFolder, R_OK | W_OK | X_OK) == 0)
        return {};  // the engine makes it, or it may be used
    const std::string folder = PrivateLockFolder();
    // A folder of the user's own, for the user only: one that exists must be
    // a real folder owned by the user (not a link somebody else planted).
    if (mkdir(folder.c_str(), 0700) != 0) {
        struct stat existing {};
        if (lstat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode) ||
            existing.st_uid != getuid())
            return {};
    }
    setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    return folder;
#endif
}

}  // namespace cep
