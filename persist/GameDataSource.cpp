/*
 * Collects save requests by name and writes them to a text store in one batch. Update, Create and
 * Delete all pass through SaveObject, which keeps one request per name; onSave takes the whole
 * queue and lets each PersistRecord write itself. An object's text is produced at that moment and
 * not when it was queued, so changes made to a queued save object in between are included. The
 * store is also looked up only then, so a SetSource call redirects requests that are already
 * waiting.
 */
#include "persist/GameDataSource.h"

#include "lite/Exception.h"
#include "lite/Log.h"
#include "persist/GameSaveBus.h"
#include "persist/ScriptSave.h"

namespace Vantor::Kandu::Persist {

using Vantor::Sys::Log;

namespace {
// The text of a request's object; none (logged) when it cannot be produced.
std::optional<std::string> ProduceText(const SaveValue& obj, const std::string& key) {
    switch (obj.kind()) {
        // Plain text is stored as it is, with no ToSaveData step that could fail.
        case SaveValue::Kind::Text: return *obj.Text();
        case SaveValue::Kind::None: return std::nullopt;
        default: break;
    }
    std::optional<std::string> text;
    try {
        if (obj.kind() == SaveValue::Kind::SaveObj) {
            text = obj.SaveObj()->ToSaveData();
        } else if (obj.kind() == SaveValue::Kind::Record) {
            text = obj.RecordText();
        } else {
            text = ScriptSave::ToSaveData(*obj.Script());
        }
    } catch (...) {
        if (obj.kind() == SaveValue::Kind::Script)
            Log::ErrorCurrent("Execute ToSaveData() error: " + obj.Script()->TypeFullName());
        else
            Log::ErrorCurrent("Execute ToSaveData() error: " + obj.ToString());
        return std::nullopt;
    }
    // A null text is not an exception, so it gets its own log line; Execute then leaves the store
    // alone.
    if (!text) Log::Error("Execute ToSaveData() error: " + obj.TypeName() + " gave null, record " + key + " is kept");
    return text;
}
}  // namespace

void PersistRecord::Execute(Vantor::Persist::Source::ATextSource& source, const std::string& key) const {
    // SaveObject can be called directly with an update or create that has no object, so the none
    // case is checked here too and becomes a delete.
    if (type_ == DataPersistType::Delete || obj_.IsNone()) {
        source.Delete(key);
        return;
    }
    std::optional<std::string> text = ProduceText(obj_, key);
    if (!text) return;
    if (type_ == DataPersistType::Create)
        source.Create(key, std::move(text));
    else
        source.Update(key, std::move(text));
}

std::shared_ptr<GameDataSource> GameDataSource::New(std::shared_ptr<TextSource> source) {
    // The constructor is private, which rules out make_shared. The shared pointer must exist
    // before the listener is made from it.
    std::shared_ptr<GameDataSource> s(new GameDataSource(std::move(source)));
    GameSaveBus::Msg().AddListener(GameSaveBus::MSG_Save, Vantor::Msg::MsgHandler(s, &GameDataSource::OnSaveMsg), true);
    return s;
}

// The bus drops its weak listener on its next send.
GameDataSource::~GameDataSource() { Flush(); }

void GameDataSource::Delete(std::string_view name) { SaveObject(name, DataPersistType::Delete, {}); }

void GameDataSource::Update(std::string_view name, SaveValue value) {
    SaveObject(name, value ? DataPersistType::Update : DataPersistType::Delete, std::move(value));
}

void GameDataSource::Create(std::string_view name, SaveValue value) {
    SaveObject(name, value ? DataPersistType::Create : DataPersistType::Delete, std::move(value));
}

void GameDataSource::Get(std::string_view name, ISaveObj* obj) {
    if (!obj) return;
    // Without a store the object still gets a null text, so it can reset itself.
    obj->FromSaveData(source_ ? source_->Get(name) : std::nullopt);
}

SaveValue GameDataSource::Get(std::string_view name, const SaveType& type) {
    if (!type || !source_) return {};
    return type.Build(source_->Get(name));
}

std::map<std::string, SaveValue> GameDataSource::FindWithPrefix(const SaveType& type, std::string_view prefix) {
    std::map<std::string, SaveValue> out;
    if (!type || !source_) return out;
    for (auto& [name, text] : source_->FindWithPrefix(prefix)) out.emplace(name, type.Build(text));
    return out;
}

SaveValue GameDataSource::GetOrNew(const SaveType& type, std::string_view name) {
    if (!type) return {};
    std::optional<std::string> text = source_ ? source_->Get(name) : std::nullopt;
    // An empty stored text counts as no record. Since reads do not see the queue, a second call
    // before the save also queues a create, which replaces the first one.
    const bool isNew = !text || text->empty();
    SaveValue obj = type.Build(text, true);
    if (isNew && obj) Create(name, obj);
    return obj;
}

void GameDataSource::SaveObject(std::string_view name, DataPersistType type, SaveValue obj) {
    if (type == DataPersistType::Delete)
        obj = {};
    else
        obj = obj.Unwrapped();
    // The index holds positions in order_. They stay valid because entries are overwritten in
    // place and never removed singly: create a, update b, delete a leaves a's delete at 0 and b at
    // 1.
    auto it = index_.find(name);
    if (it == index_.end()) {
        index_.emplace(std::string(name), order_.size());
        order_.emplace_back(std::string(name), PersistRecord(type, std::move(obj)));
        return;
    }
    PersistRecord& queued = order_[it->second].second;
    // The last request wins; an update of a record whose creation is queued still creates it.
    if (type == DataPersistType::Update && queued.Type() == DataPersistType::Create) type = DataPersistType::Create;
    queued = PersistRecord(type, std::move(obj));
}

const PersistRecord* GameDataSource::Queued(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &order_[it->second].second;
}

void GameDataSource::onSave() {
    if (order_.empty()) return;
    // Requests queued while this batch is written wait for the next save.
    auto batch = std::move(order_);
    order_.clear();
    // Must be emptied together with order_, or a name queued during the batch would be looked up
    // at a position that no longer exists.
    index_.clear();
    if (!source_) {
        Log::Error("Save objects error : the source has no text store, " + std::to_string(batch.size()) +
                   " requests dropped");
        return;
    }
    for (const auto& [name, record] : batch) {
        try {
            record.Execute(*source_, name);
        } catch (...) {
            Log::ErrorCurrent("Save objects error");
        }
    }
}

// Called from the destructor, where an escaping exception would end the program.
void GameDataSource::Flush() noexcept {
    try {
        onSave();
    } catch (...) {
        Log::ErrorCurrent("Save objects error");
    }
}

}  // namespace Vantor::Kandu::Persist
