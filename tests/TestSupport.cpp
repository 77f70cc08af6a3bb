/*
 * Gives each test a name fit for paths, a scratch folder keyed by that name, and whole-file reads.
 */
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace cep::test {

std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the name is "test"; a parameterized "Suite/0" with case "Case"
    // becomes "Suite_0.Case".
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
        if (c == '/' || c == ' ')
            c = '_';
    return name;
}

std::string TempDir() {
    // Remembers which test the folder was last emptied for, so only the first call within a test
    // wipes it and later calls keep its files.
    static std::string madeFor;
    const char* base = std::getenv("CEP_TEST_TMP");
    const std::string name = TestName();
    const fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / name;
    if (madeFor != name) {
        fs::remove_all(dir);
        madeFor = name;
    }
    fs::create_directories(dir);
    return dir.string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Streaming the buffer copies the whole content; a file that cannot be opened gives an empty
    // result.
    out << in.rdbuf();
    return out.str();
}

}  // namespace cep::test
