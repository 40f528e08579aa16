// A text store on disk: one scrambled, hash-checked file per key directly inside its
// folder. Every file is read when the store is opened; afterwards reads come from the
// cache, and each change is applied to the cache at once and handed to the background
// save queue (DataPersistManager), so callers never wait for the disk.
//
// Key names are file names inside the folder: a name that is empty, "." or "..", holds
// '/', '\\' or NUL, or is the folder's temporary sub-folder is refused with a logged error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lite/ATextSource.h"

namespace Vantor::Persist::Source {

class TextFilesSource : public ATextSource {
public:
    // Opens the store in `path` (creating the folder when missing). An empty key stores
    // the texts unscrambled. The key is copied.
    TextFilesSource(std::string path, std::vector<uint8_t> key = {});

    const std::string& SavePath() const noexcept { return *path_; }
    const std::vector<uint8_t>& Key() const noexcept { return *key_; }
    const std::shared_ptr<const std::string>& SharedSavePath() const noexcept { return path_; }

    void Create(std::string_view name, std::optional<std::string> text) override;
    void Update(std::string_view name, std::optional<std::string> text) override;
    void Delete(std::string_view name) override;

private:
    bool CheckName(std::string_view name) const;
    void Save(std::string_view name, std::string text);

    std::shared_ptr<const std::string> path_;
    std::shared_ptr<const std::vector<uint8_t>> key_;
};

}  // namespace Vantor::Persist::Source
