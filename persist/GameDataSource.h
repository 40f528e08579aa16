// The save-data source over a text store. Requests queue per name until the end of the
// frame, when the save bus sends "Save@GameSaveBus" and every queued request is written:
//
//   - a later request for a name replaces the earlier one (the last request wins), except
//     that an update after a queued create stays a create, with the newer object;
//   - requests are written in the order their names were first queued; a failing one is
//     logged and the others are still written;
//   - an object whose text cannot be produced (its ToSaveData fails or gives none) leaves
//     the stored record as it was;
//   - a source that is dropped with requests still queued writes them first.
//
// Reads (Get, FindWithPrefix, GetOrNew) see the store's texts, not this frame's requests.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lite/ATextSource.h"
#include "lite/MsgData.h"
#include "persist/DataPersistType.h"
#include "persist/IDataSource.h"

namespace Vantor::Kandu::Persist {

// One queued request: its kind and the object (none for a delete).
class PersistRecord {
public:
    PersistRecord(DataPersistType type, SaveValue obj) : type_(type), obj_(std::move(obj)) {}
    DataPersistType Type() const noexcept { return type_; }
    const SaveValue& Obj() const noexcept { return obj_; }
    // Writes the request for `key` to the store. Producing the text may fail (logged, and
    // the store keeps the record as it was); a failure of the store passes to the caller.
    void Execute(Vantor::Persist::Source::ATextSource& source, const std::string& key) const;

private:
    DataPersistType type_;
    SaveValue obj_;
};

class GameDataSource : public IDataSource, public std::enable_shared_from_this<GameDataSource> {
public:
    using TextSource = Vantor::Persist::Source::ATextSource;

    // A source on the store, listening (weakly) to "Save@GameSaveBus".
    static std::shared_ptr<GameDataSource> New(std::shared_ptr<TextSource> source);
    ~GameDataSource() override;
    GameDataSource(const GameDataSource&) = delete;
    GameDataSource& operator=(const GameDataSource&) = delete;

    const std::shared_ptr<TextSource>& Source() const noexcept { return source_; }
    void SetSource(std::shared_ptr<TextSource> source) { source_ = std::move(source); }

    void Delete(std::string_view name) override;
    // A none object queues a delete.
    void Update(std::string_view name, SaveValue value) override;
    void Create(std::string_view name, SaveValue value) override;
    void Get(std::string_view name, ISaveObj* obj) override;
    SaveValue Get(std::string_view name, const SaveType& type) override;

    // Name to a new object of the type, for every stored record whose name starts with prefix.
    std::map<std::string, SaveValue> FindWithPrefix(const SaveType& type, std::string_view prefix);
    // The object built from the stored text, or a new one that is queued as a create.
    SaveValue GetOrNew(const SaveType& type, std::string_view name);
    // The queueing step of the three requests.
    void SaveObject(std::string_view name, DataPersistType type, SaveValue obj);

    // Writes the queued requests (the save bus calls it).
    void onSave();

    size_t QueuedCount() const noexcept { return order_.size(); }
    // The request queued for the name, if any.
    const PersistRecord* Queued(std::string_view name) const;

private:
    explicit GameDataSource(std::shared_ptr<TextSource> source) : source_(std::move(source)) {}
    void Flush() noexcept;
    void OnSaveMsg(const Vantor::Msg::MsgDataPtr&) { onSave(); }

    std::shared_ptr<TextSource> source_;
    // objs: names in the order they were first queued since the last save.
    std::vector<std::pair<std::string, PersistRecord>> order_;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> index_;
};

}  // namespace Vantor::Kandu::Persist
