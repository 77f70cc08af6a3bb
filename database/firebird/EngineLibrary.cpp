/*
 * Gives the rest of the adapter the engine's master interface. On non-Windows builds the interface
 * comes straight from the linked client library. On Windows the client DLL is searched for in a
 * fixed order of folders on first use. The outcome, either the interface or a message saying why
 * there is none, is kept in a function-local static, so every later call returns that same result.
 */
#include "database/firebird/EngineLibrary.h"

#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <vector>
#endif

namespace cep::firebird {

uint64_t InfoInteger(const unsigned char* p, int length) {
    uint64_t value = 0;
    // The bytes are read from the last one back, so p[0] ends up lowest. Example: bytes 0x10 0x02
    // give 0x0210, which is 528.
    for (int i = length - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

#ifndef _WIN32

Firebird::IMaster* LoadMaster() {
    // As a function-local static, the interface is fetched once, on the first call.
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

std::string LibraryProblem() {
    return {};
}

#else

namespace {

using TGetMaster = Firebird::IMaster*(ISC_EXPORT*)();

// "Não foi encontrado o fbclient.dll, ..."
const char kMissing[] =
    "N\xE3o foi encontrado o fbclient.dll, a biblioteca cliente do Firebird. Instale o "
    "cliente do Firebird 3 (no instalador do Firebird, a op\xE7\xE3o de instalar s\xF3 o "
    "cliente) ou copie o fbclient.dll para a pasta do programa.";

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ProgramFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the path was cut short, so the buffer is doubled
        // and the call repeated.
        if (length < path.size())
            return FolderOf(std::wstring(path.data(), length));
        path.resize(path.size() * 2);
    }
}

// The folder of the Firebird installation the registry names (the server's
// installer writes it), ending in a backslash; empty when there is none.
std::wstring InstallationFolder() {
    wchar_t folder[MAX_PATH] = {};
    // RegGetValueW takes the buffer size in bytes, not in characters.
    DWORD size = sizeof folder;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances",
                     L"DefaultInstance", RRF_RT_REG_SZ, nullptr, folder, &size) != ERROR_SUCCESS)
        return {};
    std::wstring result(folder);
    // A trailing backslash is added so a file name can be appended directly.
    if (!result.empty() && result.back() != L'\\')
        result += L'\\';
    return result;
}

HMODULE LoadClient() {
    std::vector<std::wstring> candidates;
    if (const std::wstring own = ProgramFolder(); !own.empty())
        candidates.push_back(own + L"fbclient.dll");
    if (const std::wstring installed = InstallationFolder(); !installed.empty()) {
        candidates.push_back(installed + L"fbclient.dll");
        candidates.push_back(installed + L"bin\\fbclient.dll");
    }
    // The candidates are tried in order (the program folder, the installation folder, then its bin
    // folder), and the first one that loads is used.
    for (const std::wstring& path : candidates)
        // The library's own dependencies (zlib, the ICU files) are looked
        // for beside it.
        if (HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return module;
    // When no candidate loads, the system's standard DLL search is the last attempt.
    return LoadLibraryW(L"fbclient.dll");
}

struct TLoaded {
    Firebird::IMaster* master = nullptr;
    std::string problem;
};

const TLoaded& Loaded() {
    // The language guarantees this is initialised once and thread-safely. A failed load is kept as
    // well, so the search is not repeated on later calls.
    static const TLoaded loaded = [] {
        TLoaded result;
        HMODULE client = LoadClient();
        auto getMaster = client == nullptr
                             ? nullptr
                             : reinterpret_cast<TGetMaster>(reinterpret_cast<void*>(
                                   GetProcAddress(client, "fb_get_master_interface")));
        // A missing DLL and a DLL without the entry point both end with the same message.
        if (getMaster == nullptr)
            result.problem = kMissing;
        else
            result.master = getMaster();
        return result;
    }();
    return loaded;
}

}  // namespace

Firebird::IMaster* LoadMaster() {
    return Loaded().master;
}

std::string LibraryProblem() {
    return Loaded().problem;
}

#endif

}  // namespace cep::firebird
