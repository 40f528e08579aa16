// A fresh folder under the system's temporary folder, removed with the object.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>

namespace VantorTest {

// Claims a uniquely named folder on construction; the accessors only build paths from its name, so
// files and subfolders below it are the caller's to create.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        std::random_device rd;
        // The process id separates parallel runs and the counter separates objects within one
        // process, even if rd() repeats.
        path_ = std::filesystem::temp_directory_path() /
                ("vantor_" + std::to_string(::getpid()) + "_" + std::to_string(rd()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // With an error_code a failed removal is not thrown, which in a destructor would terminate
        // the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy's destructor would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The reference points into this object and dies with it; str() returns an independent copy.
    const std::string& Path() const { return text_ = path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    mutable std::string text_;
};

}  // namespace VantorTest
