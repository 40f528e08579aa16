/*
 * Checks that resources load by extensionless path below a root folder, and that nothing outside
 * it can be reached.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Resources.h"

using namespace Engine;

TEST(ResourcesTest, LoadsTextByPathWithoutExtensionAndRefusesEscapes) {
    auto dir = std::filesystem::temp_directory_path() / "vantor_resources_test";
    std::filesystem::create_directories(dir / "UI");
    // The three leading bytes are a UTF-8 byte order mark, which the loaded text must not contain.
    std::ofstream(dir / "ver.json") << "\xEF\xBB\xBF{\"Name\":\"x\"}";
    std::ofstream(dir / "UI" / "StartupUI.json") << "{}";
    // This file really exists one level above the root, so refusing "../secret" cannot be mistaken
    // for a missing file.
    std::ofstream(dir.parent_path() / "secret.txt") << "no";
    Resources::SetRoot(dir.string());
    auto ver = Resources::LoadText("ver");
    ASSERT_TRUE(ver);
    EXPECT_EQ(ver->text(), "{\"Name\":\"x\"}");
    EXPECT_TRUE(Resources::LoadText("UI/StartupUI"));
    EXPECT_FALSE(Resources::Load("missing"));
    EXPECT_FALSE(Resources::Load("../secret"));
    EXPECT_FALSE(Resources::Load("/etc/hostname"));
    EXPECT_FALSE(Resources::LoadTexture("ver"));
    Resources::SetRoot("");
    std::filesystem::remove_all(dir);
}
