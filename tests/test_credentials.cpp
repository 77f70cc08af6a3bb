// Credentials from the database file name and the password rebuild.

#include <gtest/gtest.h>

#include <string>

#include "database/Credentials.h"

using namespace cep;

namespace {

// ------------------------------------------------------------ credentials

TEST(ChooseCredentials, UserFromTheStartOfTheFileName) {
    struct Case {
        const char* path;
        const char* user;
    };
    const Case cases[] = {
        {"server:C:\\data\\LUMEXBD.GDB", "LUMEX_APP"},
        {"server:/data/lumexbd.gdb", "LUMEX_APP"},  // a forward slash separates too
        {"/home/x/lumexbd.fdb", "LUMEX_APP"},
        {"127.0.0.1/3050:/srv/db/lumexbd.fdb", "LUMEX_APP"},
        {"C:\\dados\\LumexBD2005.GDB", "LUMEX_APP"},
        {"lumexbd", "LUMEX_APP"},
        {"C:lumexbd.gdb", "LUMEX_APP"},
        {"C:\\dados\\lumexb.gdb", "SYSDBA"},
        {"C:\\dados\\xlumexbd.gdb", "SYSDBA"},
        {"C:\\lumexbd\\outro.gdb", "SYSDBA"},  // only the file name counts
        {"/lumexbd/outro.fdb", "SYSDBA"},
        {"C:\\dados\\", "SYSDBA"},
        {"", "SYSDBA"},
        {"C:\\dados\\vortanbd.idb", "VORTAN_APP"},
        {"srv:/dados/VortanBD.fdb", "VORTAN_APP"},
        {"C:\\dados\\vortanb.gdb", "SYSDBA"},
        {"C:\\dados\\lumexbvortanbd.gdb", "SYSDBA"},
        // Accented capitals are lowered with the rest; the prefix still decides.
        {"C:\\DADOS\\VORTANBD\xC7\xC3O.IDB", "VORTAN_APP"},
        {"C:\\DADOS\\\xC9LUMEXBD.GDB", "SYSDBA"},
    };
    for (const Case& c : cases) {
        const TCredentials credentials = ChooseCredentials(c.path);
        EXPECT_EQ(credentials.user, c.user) << c.path;
        if (credentials.user == "SYSDBA")
            EXPECT_EQ(credentials.password, "corvinale") << c.path;
        else
            EXPECT_EQ(credentials.password.size(), 6u) << c.path;
    }
    EXPECT_NE(ChooseCredentials("lumexbd").password, ChooseCredentials("vortanbd").password);
}

TEST(Descramble, ExclusiveOrWithTheKeyByte) {
    struct Case {
        std::string key;
        std::string stored;
        std::string expected;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        // 'A' (65) minus length 1: key byte 0x40.
        {"A", "\x01\x02"s, "AB"},
        // 'm' (109) minus 9: 0x64; a stored 0x64 gives a 0 byte in the result.
        {"morvalex9", "\x28\x64\x1C\x64\x64\x56"s,
         "L\0x\0\0"
         "2"s},
        // Code 3 minus length 4 wraps to 0xFF.
        {"\x03"
         "abc",
         "\xFF\x00\x0F"s, "\x00\xFF\xF0"s},
        // Code 1 minus length 1: 0, the bytes come back unchanged.
        {"\x01", "abc", "abc"},
        // A code above 127 is read unsigned: 0xE9 - 3 = 0xE6.
        {"\xE9"
         "ab",
         "\xE6\x00"s, "\x00\xE6"s},
        {"quelma", "", ""},
    };
    for (const Case& c : cases) {
        const std::string result = Descramble(c.key, c.stored);
        EXPECT_EQ(result, c.expected) << "key " << c.key;
        EXPECT_EQ(result.size(), c.stored.size());
        EXPECT_EQ(Descramble(c.key, result), c.stored) << "not its own inverse, key " << c.key;
    }
}

}  // namespace
