// The in-memory side of a text store: every entry of the store, looked up by name or
// by name prefix. Reads never touch the disk.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Persist::Source {

class ATextSource {
public:
    // Key name to text, ordered by name.
    using CacheMap = std::map<std::string, std::string, std::less<>>;

    virtual ~ATextSource() = default;

    const CacheMap& Cache() const noexcept { return cache_; }

    std::vector<std::string> Keys() const;
    // False for an empty name.
    bool Has(std::string_view name) const;
    // One answer per name, as Has(name).
    std::vector<bool> Has(const std::vector<std::string>& names) const;
    // Null for an empty name or an absent key.
    std::optional<std::string> Get(std::string_view name) const;
    // The cached text without a copy; null when absent. Valid until the entry changes.
    const std::string* Find(std::string_view name) const;
    // Every entry whose name begins with `prefix` (an empty prefix selects all).
    CacheMap FindWithPrefix(std::string_view prefix) const;

    // A null text is refused with a logged error.
    virtual void Create(std::string_view name, std::optional<std::string> text) = 0;
    // As Create, for a key the store already holds; otherwise nothing happens.
    virtual void Update(std::string_view name, std::optional<std::string> text) = 0;
    virtual void Delete(std::string_view name) = 0;

protected:
    CacheMap cache_;
};

}  // namespace Vantor::Persist::Source
