// The default database path: the two settings files in the system
// configuration folders, the maker's Quelmar.ini, and the local or remote
// reading of the path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/TestSupport.h"
#include "ui/DefaultPath.h"

namespace fs = std::filesystem;

namespace {

// One file or folder for a case, created under that case's own numbered folder before the path is
// read; its content is written byte for byte, so CR/LF endings, marks and single-byte accents
// reach the reader exactly as given.
struct TFile {
    std::string path;     // under the test folder
    std::string content;  // "@ROOT@": the test folder's "root"; "@DIR@": the test folder
    // A path ending in "/" is a folder.
};

// Replaces every occurrence, left to right; the next search starts after the inserted text, so a
// replacement that itself contains `from` is never scanned again. Example:
// Replace("@DIR@/a:@DIR@/b", "@DIR@", "/t/1") gives "/t/1/a:/t/1/b".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The plain Quelmar.ini most cases rely on: CRLF line ends, a SERVER section and one PATH, which
// is the expected result whenever the settings lead to it.
const std::string kIni = "[SERVER]\r\nPATH=C:\\Dados\\lumexbd.gdb\r\n";

// "São Paulo" in the path, as a Windows program may save it.
const std::string kAccentedPath = "C:\\S\xC3\xA3o Paulo\\lumexbd.gdb";  // UTF-8
// The same path with the accented letter as its single Windows-1252 byte; the reading must still
// return kAccentedPath in UTF-8.
const std::string kAccentedIni1252 = "[SERVER]\r\nPATH=C:\\S\xE3o Paulo\\lumexbd.gdb\r\n";

// UTF-16 with its byte-order mark, little- or big-endian, of a text in
// UTF-8 (characters below U+0800 only).
std::string Utf16(const std::string& utf8, bool little) {
    // The byte-order mark comes first: FF FE marks little-endian, FE FF big-endian.
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned unit = static_cast<unsigned char>(utf8[i]);
        // A lead byte of 0xC0 or more starts a two-byte sequence: its low five bits and the next
        // byte's low six bits form one code unit. Example: C3 A3 gives (0x03 << 6) | 0x23 = 0xE3.
        // This is why only characters below U+0800 are taken.
        if (unit >= 0xC0) {
            unit = (unit & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            ++i;
        }
        // Every unit here fits in 16 bits, so it splits into two bytes; ASCII gets a zero high
        // byte, e.g. 'P' becomes 50 00 in little-endian order.
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
}
// The two settings names, looked up relative to each folder in XDG_CONFIG_DIRS; the cases show
// every folder is searched for kPref before any is searched for kTrivena.
const std::string kPref = "Morvalex/QuelmarPref.conf";
const std::string kTrivena = "Morvalex/TRIVENA.conf";

// Each case builds its files, points XDG_CONFIG_DIRS at folders of its own and compares
// ReadDefaultDatabasePath with the expected text, where an empty string means no path was found.
TEST(DefaultPath, FromSettingsAndQuelmarIni) {
    // 3000 characters is over the 2047 that the last case expects to be kept.
    const std::string longPath(3000, 'x');
    struct Case {
        const char* what;
        std::vector<TFile> files;
        // A colon-separated list; empty and relative entries appear in one case, and the expected
        // result there shows they are passed over.
        std::string dirs;  // XDG_CONFIG_DIRS, "@DIR@" for the test folder
        std::string expected;
    } cases[] = {
        {"first settings file",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"}, {"root/Quelmar.ini", kIni}},
         "@DIR@/a:@DIR@/b",
         "C:\\Dados\\lumexbd.gdb"},
        {"no settings file", {{"root/Quelmar.ini", kIni}}, "@DIR@/a:@DIR@/b", ""},
        {"second settings file when the first is nowhere",
         {{"b/" + kTrivena, "RootDirectory=@ROOT@\n"}, {"root/Quelmar.ini", kIni}},
         "@DIR@/a:@DIR@/b",
         "C:\\Dados\\lumexbd.gdb"},
        {"first file without RootDirectory: the second is not read",
         {{"a/" + kPref, "Other=1\n"},
          {"a/" + kTrivena, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", kIni}},
         "@DIR@/a",
         ""},
        {"the first name in any folder before the second name",
         {{"a/" + kTrivena, "RootDirectory=@DIR@/other\n"},
          {"b/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", kIni},
          {"other/Quelmar.ini", "[SERVER]\nPATH=wrong\n"}},
         "@DIR@/a:@DIR@/b",
         "C:\\Dados\\lumexbd.gdb"},
        {"the first folder that has the file",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"b/" + kPref, "RootDirectory=@DIR@/other\n"},
          {"root/Quelmar.ini", kIni},
          {"other/Quelmar.ini", "[SERVER]\nPATH=wrong\n"}},
         "::relative:@DIR@/a:@DIR@/b",
         "C:\\Dados\\lumexbd.gdb"},
        {"a folder in the settings file's place counts as no file",
         {{"a/" + kPref + "/", ""},
          {"a/" + kTrivena, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", kIni}},
         "@DIR@/a",
         "C:\\Dados\\lumexbd.gdb"},
        {"RootDirectory in [General], any case",
         {{"a/" + kPref, "[general]\nrootdirectory = @ROOT@/ \n"}, {"root/Quelmar.ini", kIni}},
         "@DIR@/a",
         "C:\\Dados\\lumexbd.gdb"},
        {"RootDirectory in another section",
         {{"a/" + kPref, "[Other]\nRootDirectory=@ROOT@\n"}, {"root/Quelmar.ini", kIni}},
         "@DIR@/a",
         ""},
        {"empty RootDirectory",
         {{"a/" + kPref, "RootDirectory=\n"}, {"Quelmar.ini", kIni}},
         "@DIR@/a",
         ""},
        {"no Quelmar.ini", {{"a/" + kPref, "RootDirectory=@ROOT@\n"}}, "@DIR@/a", ""},
        {"no SERVER section",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", "PATH=x\n[CLIENT]\nPATH=C:\\x.gdb\n"}},
         "@DIR@/a",
         ""},
        {"empty PATH",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"}, {"root/Quelmar.ini", "[SERVER]\nPATH=\n"}},
         "@DIR@/a",
         ""},
        {"names in any case, blanks and quotes dropped, backslashes kept",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", "[server]\n  path =  \"\\\\srv\\dados\\x.gdb\"  \n"}},
         "@DIR@/a",
         "\\\\srv\\dados\\x.gdb"},
        {"semicolons kept, no continuation lines, the first PATH counts",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", "; comment\n[SERVER]\nPATH=srv:C:\\a ;b.gdb\n  more\nPATH=2\n"}},
         "@DIR@/a",
         "srv:C:\\a ;b.gdb"},
        {"Quelmar.ini in Windows-1252",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"}, {"root/Quelmar.ini", kAccentedIni1252}},
         "@DIR@/a",
         kAccentedPath},
        {"Quelmar.ini in UTF-8 with its mark",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", "\xEF\xBB\xBF[SERVER]\r\nPATH=" + kAccentedPath + "\r\n"}},
         "@DIR@/a",
         kAccentedPath},
        {"Quelmar.ini in UTF-16, little-endian",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", Utf16("[SERVER]\r\nPATH=" + kAccentedPath + "\r\n", true)}},
         "@DIR@/a",
         kAccentedPath},
        {"Quelmar.ini in UTF-16, big-endian",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", Utf16("[SERVER]\r\nPATH=" + kAccentedPath + "\r\n", false)}},
         "@DIR@/a",
         kAccentedPath},
        {"at most 2047 characters",
         {{"a/" + kPref, "RootDirectory=@ROOT@\n"},
          {"root/Quelmar.ini", "[SERVER]\nPATH=" + longPath + "\n"}},
         "@DIR@/a",
         longPath.substr(0, 2047)},
    };
    // Counts the cases so each gets a fresh folder, and files of one case can never satisfy the
    // lookup of another.
    int number = 0;
    for (const Case& c : cases) {
        // A folder of its own for each case.
        const std::string dir = cep::test::TempDir() + "/" + std::to_string(++number);
        for (const TFile& f : c.files) {
            const fs::path path = fs::path(dir) / f.path;
            // create_directories makes every missing parent, so a path such as "a/Morvalex/..."
            // needs no separate folder entries.
            fs::create_directories(path.parent_path());
            // A trailing slash leaves the filename empty, so parent_path is the whole path and a
            // folder is made in place of the file. The temporary ofstream closes at the end of the
            // statement, which flushes the file before it is read.
            if (f.path.back() != '/')
                std::ofstream(path, std::ios::binary)
                    << Replace(Replace(f.content, "@ROOT@", dir + "/root"), "@DIR@", dir);
        }
        ::setenv("XDG_CONFIG_DIRS", Replace(c.dirs, "@DIR@", dir).c_str(), 1);
        // The environment is set just before this call, so the reading sees only this case's
        // folders; c.what names the failing case.
        EXPECT_EQ(cep::ReadDefaultDatabasePath(), c.expected) << c.what;
    }
    ::unsetenv("XDG_CONFIG_DIRS");
}

// Drive-letter and absolute paths count as local; host:path, host/port:path, UNC shares, a bare
// file name, a leading colon and an empty path do not.
TEST(DefaultPath, LocalOrRemote) {
    struct Case {
        const char* path;
        bool local;
    } cases[] = {
        {"C:\\Arquivos de programas\\Morvalex\\Sistema\\Data\\Banco.gdb", true},
        {"/srv/dados/lumexbd.fdb", true},
        {"/srv/a:b.fdb", true},
        {"a:/path/on/server.fdb", true},  // a one-letter server reads as a drive
        {"server:/data/x.fdb", false},
        {"192.168.0.10:C:\\Dados\\x.gdb", false},
        {"server/3050:/data/x.fdb", false},
        {"x.fdb", false},
        {"\\\\servidor\\dados\\x.gdb", false},
        {":x.fdb", false},
        {"", false},
    };
    // The path itself is printed on failure, so the failing case is clear without an index.
    for (const Case& c : cases)
        EXPECT_EQ(cep::IsLocalDatabasePath(c.path), c.local) << c.path;
}

}  // namespace
