// The Windows platform layer, run under wine: the default database path from
// the maker's registry keys (written with reg, wine's own) and Quelmar.ini,
// the version resource of this very program, the affinity of a server found
// by its window, and the program's folders.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/WorkDir.h"
#include "startup/UAffinity.h"
#include "tests/TestSupport.h"
#include "ui/DefaultPath.h"
#include "ui/VersionResource.h"

namespace fs = std::filesystem;
using namespace cep;

namespace {

const std::string kFirstKey = "HKLM\\SOFTWARE\\Morvalex\\QuelmarPref";
const std::string kFallbackKey = "HKLM\\SOFTWARE\\Morvalex\\TRIVENA";

int Reg(const std::string& arguments) {
    return std::system(("reg " + arguments + " >NUL 2>&1").c_str());
}

void DeleteKeys() {
    Reg("delete " + kFirstKey + " /f");
    Reg("delete " + kFallbackKey + " /f");
}

// A folder with a Quelmar.ini whose [SERVER] PATH is `path`, named as
// Windows names it.
std::string RootWith(const std::string& name, const std::string& path) {
    const fs::path dir = fs::path(test::TempDir()) / name;
    fs::create_directories(dir);
    std::ofstream(dir / "Quelmar.ini", std::ios::binary)
        << "[Geral]\r\nPATH=C:\\Errado.fdb\r\n[server]\r\n path = \"" << path << "\" \r\n";
    return fs::absolute(dir).make_preferred().string();
}

void AddRoot(const std::string& key, const std::string& root) {
    ASSERT_EQ(Reg("add " + key + " /v RootDirectory /t REG_SZ /d \"" + root + "\" /f"), 0);
}

TEST(DefaultPath, FromTheMakersKeysAndQuelmarIni) {
    const std::string first = RootWith("first", "C:\\Dados\\PRIMEIRO.FDB");
    const std::string fallback = RootWith("fallback", "servidor:C:\\Dados\\SEGUNDO.FDB");
    struct TCase {
        const char* name;
        bool firstKey;
        bool firstValue;
        bool fallbackKey;
        const char* path;
    };
    const TCase cases[] = {
        {"the first key", true, true, true, "C:\\Dados\\PRIMEIRO.FDB"},
        {"only the fallback key", false, false, true, "servidor:C:\\Dados\\SEGUNDO.FDB"},
        {"the first key without the value", true, false, true, ""},  // the other not consulted
        {"no key", false, false, false, ""},
    };
    for (const TCase& c : cases) {
        DeleteKeys();
        if (c.firstKey) {
            ASSERT_EQ(Reg("add " + kFirstKey + " /f"), 0);
        }
        if (c.firstValue)
            AddRoot(kFirstKey, first);
        if (c.fallbackKey)
            AddRoot(kFallbackKey, fallback);
        EXPECT_EQ(ReadDefaultDatabasePath(), c.path) << c.name;
    }
    // A root folder that is no text is an error of its own.
    DeleteKeys();
    ASSERT_EQ(Reg("add " + kFirstKey + " /v RootDirectory /t REG_DWORD /d 7 /f"), 0);
    EXPECT_THROW(ReadRootDirectory(), std::runtime_error);
    DeleteKeys();
}

TEST(VersionResource, TheProgramsOwnVersionInfo) {
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    const uint32_t size = version::FileVersionInfoSize(path);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block;
    ASSERT_TRUE(version::ReadFileVersionInfo(path, size, block));
    uint16_t language = 0, codePage = 0;
    ASSERT_TRUE(version::QueryTranslation(block, language, codePage));
    EXPECT_EQ(language, 0x0416);
    EXPECT_EQ(codePage, 0x04E4);
    std::string text;
    ASSERT_TRUE(version::QueryText(block, "\\StringFileInfo\\041604E4\\FileVersion", text));
    EXPECT_EQ(text, CEP_FILE_VERSION);
    ASSERT_TRUE(version::QueryText(block, "\\stringfileinfo\\041604e4\\FileDescription", text));
    EXPECT_EQ(text, "Atualiza\xC3\xA7\xC3\xA3o da Tabela de CEP");
    EXPECT_FALSE(version::QueryText(block, "\\StringFileInfo\\041604E4\\Nothing", text));
    version::TLocalStamp stamp;
    EXPECT_TRUE(version::FileLastWriteDos(path, stamp));
    EXPECT_GE(stamp.year, 1980);

    // A file without version information has none.
    const std::string plain = test::TempDir() + "\\plain.txt";
    std::ofstream(plain) << "no version here";
    EXPECT_EQ(version::FileVersionInfoSize(plain), 0u);
}

// A stand-in server: a process of our own owning a window of `windowClass`
// titled `title`; ended when the object goes.
class TStandIn {
  public:
    TStandIn(const std::string& windowClass, const std::string& title) {
        std::string command =
            "\"" + std::string(CEP_STAND_IN) + "\" " + windowClass + " \"" + title + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &FProcess))
            throw std::runtime_error("the stand-in did not start");
        CloseHandle(FProcess.hThread);
        // Held until its window is there (or it has ended).
        while (!FindWindowA(windowClass.c_str(), title.c_str()))
            if (WaitForSingleObject(FProcess.hProcess, 20) != WAIT_TIMEOUT)
                throw std::runtime_error("the stand-in ended without its window");
    }
    ~TStandIn() {
        TerminateProcess(FProcess.hProcess, 0);
        WaitForSingleObject(FProcess.hProcess, INFINITE);
        CloseHandle(FProcess.hProcess);
    }
    DWORD_PTR Affinity() const {
        DWORD_PTR process = 0, system = 0;
        GetProcessAffinityMask(FProcess.hProcess, &process, &system);
        return process;
    }

  private:
    PROCESS_INFORMATION FProcess{};
};

TEST(PinServerAffinity, TheProcessThatOwnsTheServersWindow) {
    DWORD_PTR own = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
    struct TCase {
        const char* kind;
        const char* windowClass;
        const char* title;
    };
    for (const TCase& c : {TCase{"IB", "IB_Server", "InterBase Server"},
                           TCase{"FB", "FB_Server", "Firebird Server"}}) {
        TStandIn server(c.windowClass, c.title);
        const DWORD_PTR before = server.Affinity();
        // The other kind's server is not this one: nothing changes.
        PinServerAffinity(1, std::string(c.kind) == "IB" ? "FB" : "IB");
        EXPECT_EQ(server.Affinity(), before) << c.kind;
        PinServerAffinity(1, c.kind);
        EXPECT_EQ(server.Affinity(), DWORD_PTR(1) & system) << c.kind;
    }
    // No server at all: nothing happens, nothing is raised.
    PinServerAffinity(1, "IB");
}

TEST(WorkDir, TheProgramsFolderAndTheCacheFolder) {
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(fs::path(ExecutableDir()), fs::path(path).parent_path());

    const std::string dir = test::TempDir();
    EXPECT_TRUE(IsWritableDir(dir));
    EXPECT_FALSE(IsWritableDir(dir + "\\missing"));
    EXPECT_TRUE(fs::is_empty(dir));  // the probe leaves nothing behind

    const char* before = std::getenv("LOCALAPPDATA");
    const std::string saved = before ? before : "";
    _putenv_s("LOCALAPPDATA", dir.c_str());
    const fs::path cache = UserCacheDir();
    EXPECT_EQ(cache, fs::path(dir) / "cep-atualiza");
    EXPECT_TRUE(fs::is_directory(cache));
    _putenv_s("LOCALAPPDATA", "");
    EXPECT_THROW(UserCacheDir(), TInOutError);
    _putenv_s("LOCALAPPDATA", saved.c_str());
}

}  // namespace
