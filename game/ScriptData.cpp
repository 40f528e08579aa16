/*
 * Turns CSV lines into host records with the help of a registry of record types. A type is looked
 * up by full name and passed to MakeHostData, which matches columns to fields once, then creates,
 * fills and stores one record per line. The table indexes records by the text of their id but
 * keeps them in a vector, so iteration follows the order of first appearance. A type's fields must
 * be added before a table is made from it, as columns without a field are skipped.
 */
#include "game/ScriptData.h"

#include <charconv>
#include <map>

#include "game/VerInfo.h"
#include "lite/Log.h"

namespace Zelk::Tarvo::Utils {

using Vantor::Data::CSVData;
using Vantor::Sys::Log;

namespace {

// Without a format argument to_chars writes the shortest text that reads back as the same value,
// whatever the locale. The longest int or double fits well within 64 characters, so the error code
// is not looked at.
template <class F>
std::string NumberText(F v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Built on first call, which lets registrations from other static initialisers come in any order.
// The transparent comparator lets Find search by string_view without making a string.
std::map<std::string, std::unique_ptr<HostRecordType>, std::less<>>& Registry() {
    static std::map<std::string, std::unique_ptr<HostRecordType>, std::less<>> types = [] {
        std::map<std::string, std::unique_ptr<HostRecordType>, std::less<>> m;
        using Data::InitInfo;
        using Data::VerInfo;
        auto ver = std::make_unique<HostRecordType>("Zelk.Tarvo.Data.VerInfo", typeid(VerInfo),
                                                    [] { return std::static_pointer_cast<void>(std::make_shared<VerInfo>()); });
        ver->AddField("Name", &VerInfo::Name)
            .AddField("GameName", &VerInfo::GameName)
            .AddField("GameID", &VerInfo::GameID)
            .AddField("Target", &VerInfo::Target)
            .AddField("Company", &VerInfo::Company)
            .AddField("InitURL", &VerInfo::InitURL)
            .AddField("Version", &VerInfo::Version)
            .AddField("BuildVersion", &VerInfo::BuildVersion)
            .AddField("IsRelease", &VerInfo::IsRelease)
            .AddField("TimeStamp", &VerInfo::TimeStamp);
        auto init = std::make_unique<HostRecordType>("Zelk.Tarvo.Data.InitInfo", typeid(InitInfo),
                                                     [] { return std::static_pointer_cast<void>(std::make_shared<InitInfo>()); });
        init->AddField("ServerName", &InitInfo::ServerName)
            .AddField("ServerURL", &InitInfo::ServerURL)
            .AddField("ResURL", &InitInfo::ResURL)
            .AddField("LogURL", &InitInfo::LogURL)
            .AddField("Error", &InitInfo::Error)
            .AddField("Time", &InitInfo::Time);
        // std::move is only a cast here: the key is copied from the name while the type object
        // stays where it is on the heap.
        m.emplace(ver->fullName(), std::move(ver));
        m.emplace(init->fullName(), std::move(init));
        return m;
    }();
    return types;
}

}  // namespace

// Only a String cell can lack an id; the numeric readers always yield one, so with a numeric id
// type no line is dropped.
std::optional<DataId> ReadDataId(const CSVData& csv, int32_t line, int32_t col, DataCell type) {
    switch (type) {
        case DataCell::Int: return DataId(csv.GetInt(line, col));
        case DataCell::Float: return DataId(csv.GetFloat(line, col));
        case DataCell::Double: return DataId(csv.GetDouble(line, col));
        case DataCell::String: {
            auto v = csv.GetString(line, col);
            if (!v) return std::nullopt;
            return DataId(std::move(*v));
        }
        case DataCell::None: return std::nullopt;
    }
    return std::nullopt;
}

std::string DataIdText(const DataId& id) {
    return std::visit(
        [](const auto& v) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) return v;
            else return NumberText(v);
        },
        id);
}

HostRecordType& HostRecordType::Add(std::string fullName, const std::type_info& type, Factory make) {
    // A replaced type stays alive: whoever registered it may still hold it.
    static std::vector<std::unique_ptr<HostRecordType>> replaced;
    auto t = std::make_unique<HostRecordType>(fullName, type, make);
    // The name was copied into the new type above, so it can be moved into the key now. An
    // existing entry goes to the replaced list, which never shrinks, and pointers handed out by
    // Find stay valid.
    auto& slot = Registry()[std::move(fullName)];
    if (slot) replaced.push_back(std::move(slot));
    slot = std::move(t);
    return *slot;
}

const HostRecordType* HostRecordType::Find(std::string_view fullName) {
    auto& r = Registry();
    auto it = r.find(fullName);
    return it == r.end() ? nullptr : it->second.get();
}

const HostRecordType::Field* HostRecordType::FindField(std::string_view name) const {
    for (const auto& f : fields_)
        if (f.Name == name) return &f;
    return nullptr;
}

// Int 7 and string "7" have the same text and so reach the same slot; comparing the variant index
// makes a lookup with the wrong kind of id return null.
std::shared_ptr<void> HostDataTable::Find(const DataId& id) const {
    auto it = index_.find(DataIdText(id));
    if (it == index_.end() || entries_[it->second].first.index() != id.index()) return nullptr;
    return entries_[it->second].second;
}

bool HostDataTable::Set(const DataId& id, std::shared_ptr<void> record) {
    // The new entry's position is the size before the append: with three entries a new id is
    // mapped to 3, where emplace_back then puts it. Entries are never erased, so positions stay
    // correct.
    auto [it, added] = index_.try_emplace(DataIdText(id), entries_.size());
    if (added) entries_.emplace_back(id, std::move(record));
    else entries_[it->second].second = std::move(record);
    return !added;
}

std::optional<HostDataTable> MakeHostData(const CSVData* csv, const HostRecordType* type, int32_t idIndex,
                                          DataCell idType) {
    if (!type) {
        Log::Error("Data type is null");
        return std::nullopt;
    }
    if (!csv) {
        Log::Error("Data table is null");
        return std::nullopt;
    }
    const std::string& full = type->fullName();
    struct Mapped {
        const HostRecordType::Field* field;
        int32_t col;
    };
    // Resolved once before the lines are read, so an unknown column is logged once and not for
    // every line. The field pointers point into the type's own vector, which must not grow while
    // they are in use.
    std::vector<Mapped> mapped;
    for (const auto& name : csv->ColumnsName()) {
        auto it = csv->Columns().find(name);
        if (it == csv->Columns().end()) continue;
        const auto* f = type->FindField(name);
        if (!f) {
            Log::Error("Cannot find field " + name + " in ILType : " + full);
            continue;
        }
        if (f->Type != DataCell::None) mapped.push_back({f, it->second});
    }
    HostDataTable table;
    const int32_t n = csv->Length();
    for (int32_t i = 0; i < n; ++i) {
        auto rec = type->New();
        for (const auto& m : mapped) m.field->Set(rec.get(), *csv, i, m.col);
        // The id is read separately from the fields, so its column need not match one of them.
        // Line numbers in the log count from 0.
        auto id = ReadDataId(*csv, i, idIndex, idType);
        if (!id) {
            Log::Debug(full + " ID is null at line : " + std::to_string(i));
            continue;
        }
        if (table.Set(*id, std::move(rec)))
            Log::Error("Repeated " + full + " ID : " + DataIdText(*id) + " at line " + std::to_string(i));
    }
    return table;
}

}  // namespace Zelk::Tarvo::Utils
