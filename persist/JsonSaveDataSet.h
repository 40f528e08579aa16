// All save records whose names share a prefix, loaded at creation, as JsonSaveData
// records whose source is the set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "persist/GameDataSource.h"
#include "persist/JsonSaveData.h"

namespace Vantor::Kandu::Persist {

class JsonSaveDataSet : public IDataSource, public std::enable_shared_from_this<JsonSaveDataSet> {
public:
    using DataMap = std::map<std::string, std::shared_ptr<JsonSaveData>, std::less<>>;

    static std::shared_ptr<JsonSaveDataSet> New(std::shared_ptr<GameDataSource> source, std::string prefix);

    int32_t Count() const noexcept { return static_cast<int32_t>(Data_.size()); }
    const DataMap& Data() const noexcept { return Data_; }
    const std::shared_ptr<GameDataSource>& Source() const noexcept { return source_; }
    const std::string& Prefix() const noexcept { return prefix_; }

    // False, with a logged error, for a name outside the prefix.
    bool Has(std::string_view name) const;
    // The record, or a new one (reading any stored text) that is created and queued.
    // A name outside the prefix is logged and served all the same.
    std::shared_ptr<JsonSaveData> GetOrNew(std::string_view name);
    std::shared_ptr<JsonSaveData> Create(std::string_view name) { return GetOrNew(name); }

    void Delete(std::string_view name) override;
    // The value must be the JsonSaveData held under the name.
    void Update(std::string_view name, SaveValue value) override;
    // The value must be a JsonSaveData, and no other record may be held under the name.
    void Create(std::string_view name, SaveValue value) override;
    void Get(std::string_view name, ISaveObj* obj) override;
    SaveValue Get(std::string_view name, const SaveType& type) override;

private:
    JsonSaveDataSet(std::shared_ptr<GameDataSource> source, std::string prefix)
        : source_(std::move(source)), prefix_(std::move(prefix)) {}
    bool CheckName(std::string_view name) const;
    bool CheckType(const SaveValue& value, std::shared_ptr<JsonSaveData>& out) const;

    DataMap Data_;
    std::shared_ptr<GameDataSource> source_;
    std::string prefix_;
};

}  // namespace Vantor::Kandu::Persist
