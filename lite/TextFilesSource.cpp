/*
 * Keeps named texts in a memory cache and passes changes on to a save queue. Opening a store loads
 * the folder's regular files into the cache; lookups then touch only the cache. Create and Update
 * meet in Save, which changes the cache before queuing a write task, and Delete follows the same
 * order with a delete task. A later read therefore sees a change without waiting for its task.
 */
#include "lite/TextFilesSource.h"

#include <dirent.h>
#include <sys/stat.h>

#include "lite/DataPersistManager.h"
#include "lite/IOUtils.h"
#include "lite/Log.h"
#include "lite/PersistUtils.h"

namespace Vantor::Persist::Source {

using Vantor::Sys::Log;
using Vantor::Utils::PersistUtils;

// ---- ATextSource

std::vector<std::string> ATextSource::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(cache_.size());
    for (const auto& [k, v] : cache_) keys.push_back(k);
    return keys;
}

bool ATextSource::Has(std::string_view name) const { return !name.empty() && cache_.find(name) != cache_.end(); }

std::vector<bool> ATextSource::Has(const std::vector<std::string>& names) const {
    std::vector<bool> out;
    out.reserve(names.size());
    for (const auto& n : names) out.push_back(Has(n));
    return out;
}

std::optional<std::string> ATextSource::Get(std::string_view name) const {
    if (const std::string* t = Find(name)) return *t;
    return std::nullopt;
}

// The pointer leads to the cached text itself: a later Save under the same name changes what it
// shows, and Delete ends its life.
const std::string* ATextSource::Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    auto it = cache_.find(name);
    return it == cache_.end() ? nullptr : &it->second;
}

ATextSource::CacheMap ATextSource::FindWithPrefix(std::string_view prefix) const {
    CacheMap out;
    // Relies on the cache's sorted order: names sharing a prefix lie next to each other from
    // lower_bound on, so the first mismatch ends the search. An empty prefix matches every name.
    for (auto it = cache_.lower_bound(prefix); it != cache_.end(); ++it) {
        if (std::string_view(it->first).substr(0, prefix.size()) != prefix) break;
        out.emplace_hint(out.end(), it->first, it->second);
    }
    return out;
}

// ---- TextFilesSource

TextFilesSource::TextFilesSource(std::string path, std::vector<uint8_t> key)
    : path_(std::make_shared<const std::string>(std::move(path))),
      key_(std::make_shared<const std::vector<uint8_t>>(std::move(key))) {
    const std::string& dir = *path_;
    Vantor::Utils::IOUtils::CreateDir(dir);
    // Files a killed save left half-written; while saves of this process are under way
    // they may be in use, and are left for the next opening.
    if (DataPersistManager::IsCompleted()) PersistUtils::CleanTempFolder(dir);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;  // CreateDir has logged why
    std::string full = dir;
    if (!full.empty() && full.back() != '/') full += '/';
    const size_t base = full.size();
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (e->d_type != DT_REG) {
            // Some file systems report no type, and a link's type says nothing about its target;
            // stat settles both, since it follows links.
            if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) continue;
            full.resize(base);
            full += name;
            struct stat st {};
            if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        if (auto text = PersistUtils::ReadDataFile(dir, name, *key_))
            cache_.insert_or_assign(std::string(name), std::move(*text));
    }
    ::closedir(d);
}

bool TextFilesSource::CheckName(std::string_view name) const {
    if (PersistUtils::IsValidName(name)) return true;
    Log::Error("Invalid data name : \"" + PersistUtils::NameForLog(name) + "\" in " + *path_);
    return false;
}

void TextFilesSource::Save(std::string_view name, std::string text) {
    auto it = cache_.find(name);
    if (it == cache_.end())
        cache_.emplace(std::string(name), text);
    else
        it->second = text;
    // Queued last because the text is moved away here; the cache has already taken its copy.
    DataPersistManager::Append(std::make_shared<TextDataSaveTask>(path_, std::string(name), std::move(text), key_));
}

void TextFilesSource::Create(std::string_view name, std::optional<std::string> text) {
    if (!text) {
        Log::Error("Save data is null :\u3000" + std::string(name));
        return;
    }
    if (!CheckName(name)) return;
    Save(name, std::move(*text));
}

void TextFilesSource::Update(std::string_view name, std::optional<std::string> text) {
    if (!text) {
        Log::Error("Save data is null :\u3000" + std::string(name));
        return;
    }
    // A name not in the cache is skipped without a log entry, so Update never adds one.
    if (cache_.find(name) == cache_.end()) return;
    Save(name, std::move(*text));
}

void TextFilesSource::Delete(std::string_view name) {
    if (!CheckName(name)) return;
    if (auto it = cache_.find(name); it != cache_.end()) cache_.erase(it);
    // Queued even when the name was not cached, which covers a file that could not be read at
    // opening.
    DataPersistManager::Append(std::make_shared<TextFileDeleteTask>(path_, std::string(name)));
}

}  // namespace Vantor::Persist::Source
