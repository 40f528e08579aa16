// The list of what scripts can call (script/API.md) is generated from the binding tables
// and checked in for readers of the README: it must say what the tables say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/ExternalTools.h"

namespace fs = std::filesystem;

TEST(ApiListTest, TheCheckedInListMatchesTheBindingTables) {
    const fs::path root(VANTOR_SOURCE_DIR);
    std::vector<std::string> tables;
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory() || !fs::is_directory(folder.path() / "bind")) continue;
        for (const auto& f : fs::directory_iterator(folder.path() / "bind"))
            if (f.path().extension() == ".bind") tables.push_back(f.path().string());
    }
    ASSERT_FALSE(tables.empty());
    std::sort(tables.begin(), tables.end());
    std::string cmd = "python3 '" + (root / "script" / "gen_bindings.py").string() + "' api -";
    for (const auto& t : tables) cmd += " '" + t + "'";
    const auto generated = VantorTest::RunCommand(cmd);
    ASSERT_EQ(generated.exitCode, 0) << cmd;
    std::ifstream in(root / "script" / "API.md", std::ios::binary);
    const std::string checkedIn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(generated.out == checkedIn)
        << "script/API.md is out of date with the binding tables; refresh it from the top folder with\n"
           "    python3 script/gen_bindings.py api script/API.md */bind/*.bind";
}
