/*
 * Keeps a map of live records by name and forwards save requests to the underlying source. A
 * record handed to Create or Update must first pass the type and identity checks here; a failed
 * check is logged and the request dropped. Records enter the map only at load or through Create
 * with a value. Without a source the map still works, but nothing is passed on.
 */
#include "persist/JsonSaveDataSet.h"

#include "lite/Log.h"

namespace Vantor::Kandu::Persist {

using Vantor::Sys::Log;

namespace {
constexpr const char* kRecordType = "Vantor.Kandu.Persist.JsonSaveData";

std::string DiffText(const SaveValue& given, const std::shared_ptr<JsonSaveData>& held) {
    return "Diff data object, " + given.ToString() + " != " + (held ? held->ToString() : std::string("<null>"));
}
}  // namespace

std::shared_ptr<JsonSaveDataSet> JsonSaveDataSet::New(std::shared_ptr<GameDataSource> source, std::string prefix) {
    // The records take the set as their source, so a shared_ptr must own it before the loop
    // creates them.
    std::shared_ptr<JsonSaveDataSet> set(new JsonSaveDataSet(std::move(source), std::move(prefix)));
    if (set->source_ && set->source_->Source()) {
        for (auto& [name, text] : set->source_->Source()->FindWithPrefix(set->prefix_))
            set->Data_.emplace(name, JsonSaveData::New(set, name, text));
    }
    return set;
}

bool JsonSaveDataSet::CheckName(std::string_view name) const {
    // substr clamps, so a name shorter than the prefix just fails: with prefix "quest_", "quest_7"
    // passes and "que" does not.
    if (name.substr(0, prefix_.size()) == prefix_) return true;
    Log::Error("Record name \"" + std::string(name) + "\" not starts with \"" + prefix_ + "\"");
    return false;
}

bool JsonSaveDataSet::CheckType(const SaveValue& value, std::shared_ptr<JsonSaveData>& out) const {
    out = value.As<JsonSaveData>();
    if (out) return true;
    Log::Error("Bad data format, " + value.TypeName() + " != " + kRecordType);
    return false;
}

bool JsonSaveDataSet::Has(std::string_view name) const {
    if (!CheckName(name)) return false;
    return Data_.find(name) != Data_.end();
}

std::shared_ptr<JsonSaveData> JsonSaveDataSet::GetOrNew(std::string_view name) {
    CheckName(name);
    auto it = Data_.find(name);
    if (it != Data_.end()) return it->second;
    // Not added to the map here; that is left to Create with a value.
    auto rec = JsonSaveData::New(shared_from_this(), std::string(name));
    rec->Create();
    return rec;
}

void JsonSaveDataSet::Delete(std::string_view name) {
    auto it = Data_.find(name);
    if (it != Data_.end()) Data_.erase(it);
    if (source_) source_->Delete(name);
}

void JsonSaveDataSet::Update(std::string_view name, SaveValue value) {
    std::shared_ptr<JsonSaveData> rec;
    if (!CheckType(value, rec)) return;
    auto it = Data_.find(name);
    std::shared_ptr<JsonSaveData> held = it == Data_.end() ? nullptr : it->second;
    // Compares pointers, not contents: an equal copy is refused, and so is a record whose name is
    // not held.
    if (held != rec) {
        Log::Error(DiffText(value, held));
        return;
    }
    if (source_) source_->Update(name, std::move(value));
}

void JsonSaveDataSet::Create(std::string_view name, SaveValue value) {
    std::shared_ptr<JsonSaveData> rec;
    if (!CheckType(value, rec)) return;
    auto it = Data_.find(name);
    if (it != Data_.end() && it->second != rec) {
        Log::Error(DiffText(value, it->second));
        return;
    }
    // Creating the held record again leaves the map alone but still reaches the source.
    if (it == Data_.end()) Data_.emplace(std::string(name), rec);
    if (source_) source_->Create(name, std::move(value));
}

void JsonSaveDataSet::Get(std::string_view name, ISaveObj* obj) {
    if (source_)
        source_->Get(name, obj);
    else if (obj)
        obj->FromSaveData(std::nullopt);
}

SaveValue JsonSaveDataSet::Get(std::string_view name, const SaveType& type) {
    return source_ ? source_->Get(name, type) : SaveValue();
}

}  // namespace Vantor::Kandu::Persist
