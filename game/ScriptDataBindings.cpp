// Tables of script records read from CSV data (GameUtils.MakeScriptData for script classes).
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/reflection.h>

#include <unordered_set>
#include <variant>

#include "GameBindingsGen.h"
#include "game/ScriptData.h"
#include "script/HostObjects.h"
#include "lite/CSVData.h"
#include "lite/Log.h"
#include "script/Mono.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::Bind {

using Vantor::Sys::Log;

namespace {

// None marks a managed type that a CSV cell cannot fill. A field of that kind is refused, while an
// id type of that kind is passed on to the id reader as None.
enum class Cell { Int, Float, Double, String, None };

// Goes by the exact element type with no widening: an enum, bool or 64-bit integer gives None,
// even where its values would fit in an int.
Cell CellOf(MonoType* t) {
    switch (mono_type_get_type(t)) {
        case MONO_TYPE_I4: return Cell::Int;
        case MONO_TYPE_R4: return Cell::Float;
        case MONO_TYPE_R8: return Cell::Double;
        case MONO_TYPE_STRING: return Cell::String;
        default: return Cell::None;
    }
}

std::string TypeText(MonoType* t) {
    // Mono hands over an allocated name that the caller must release, so the text is copied before
    // mono_free.
    char* n = mono_type_get_name(t);
    std::string s = n ? n : "";
    mono_free(n);
    return s;
}

// One CSV column matched to one field of the script class. It is resolved once per table, so the
// row loop reads by column index and does no lookup by name.
struct FieldDesc {
    std::string Name;
    Cell Type;
    int32_t DataIndex;
    MonoClassField* Field;
};

// A record id as the table's key: a boxed number or a string.
MonoObject* BoxId(const Zelk::Tarvo::Utils::DataId& id) {
    MonoDomain* d = ScriptRuntime::Get().Domain();
    return std::visit(
        [d](const auto& v) -> MonoObject* {
            using V = std::decay_t<decltype(v)>;
            // mono_value_box wants a non-const address and the visited value is const, so a number
            // is boxed from a local copy.
            V copy = v;
            if constexpr (std::is_same_v<V, int32_t>) return mono_value_box(d, mono_get_int32_class(), &copy);
            else if constexpr (std::is_same_v<V, float>) return mono_value_box(d, mono_get_single_class(), &copy);
            else if constexpr (std::is_same_v<V, double>) return mono_value_box(d, mono_get_double_class(), &copy);
            else return reinterpret_cast<MonoObject*>(Mono::NewString(v));
        },
        id);
}

// Translates by name and not by cast, so the two enums may order their values differently. With no
// default label, a compiler that checks enum switches can report a Cell left out here.
Zelk::Tarvo::Utils::DataCell DataCellOf(Cell c) {
    using Zelk::Tarvo::Utils::DataCell;
    switch (c) {
        case Cell::Int: return DataCell::Int;
        case Cell::Float: return DataCell::Float;
        case Cell::Double: return DataCell::Double;
        case Cell::String: return DataCell::String;
        case Cell::None: return DataCell::None;
    }
    return DataCell::None;
}

// Builds a Dictionary of object to object and returns its setter through setItem. Keys compare by
// the boxed value's own Equals, so a record stored under an Int32 5 is not found with a Single 5.
MonoObject* NewTable(MonoMethod*& setItem) {
    MonoType* dictType = mono_reflection_type_from_name(
        const_cast<char*>("System.Collections.Generic.Dictionary`2[[System.Object, mscorlib],[System.Object, mscorlib]]"),
        mono_get_corlib());
    MonoClass* dictClass = mono_class_from_mono_type(dictType);
    MonoObject* table = mono_object_new(ScriptRuntime::Get().Domain(), dictClass);
    // mono_object_new just allocates; without this constructor call the dictionary's own fields
    // would stay zeroed.
    mono_runtime_object_init(table);
    // The indexer's setter replaces the value of a key already present, where Add would throw.
    // Tables with repeated ids depend on this.
    setItem = mono_class_get_method_from_name(dictClass, "set_Item", 2);
    return table;
}

// Host records: the type's registered fields; the records handed out as their proxies.
MonoObject* MakeHostTable(const Vantor::Data::CSVData& csv, const Zelk::Tarvo::Utils::HostRecordType& type,
                          int32_t idIndex, Cell idCell) {
    auto records = Zelk::Tarvo::Utils::MakeHostData(&csv, &type, idIndex, DataCellOf(idCell));
    // A failed read gives the script null, which it can tell apart from an empty table.
    if (!records) return nullptr;
    MonoMethod* setItem = nullptr;
    MonoObject* table = NewTable(setItem);
    for (const auto& [id, rec] : records->entries()) {
        void* args[2] = {BoxId(id), HostObjects::WrapRaw(rec, type.type(), std::string())};
        MonoObject* exc = nullptr;
        Mono::RuntimeInvoke(setItem, table, args, &exc, "table set");
        Mono::ThrowIfError(exc);
    }
    return table;
}

}  // namespace

// Checks the arguments, then takes one of two paths: host types go to MakeHostTable, script
// classes are filled here by reflection. An unusable type or table is logged and gives null,
// whereas an unusable column is logged and left out and the rest still loads.
MonoObject* GameUtils_MakeScriptData(std::shared_ptr<Vantor::Data::CSVData> csv, MonoObject* type, int32_t idIndex,
                                     MonoObject* idType) {
    if (!type) {
        Log::Error("Data type is null");
        return nullptr;
    }
    MonoClass* typeClass = mono_object_get_class(type);
    static MonoClass* systemType = mono_class_from_name(mono_get_corlib(), "System", "Type");
    // The argument arrives as a plain object; this check is what makes the cast to
    // MonoReflectionType below valid.
    if (!mono_object_isinst(type, systemType)) {
        Log::Error("Unknow data type : " + Mono::ClassFullName(typeClass));
        return nullptr;
    }
    if (!csv) {
        Log::Error("Data table is null");
        return nullptr;
    }
    MonoClass* k = mono_class_from_mono_type(mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(type)));
    const std::string full = Mono::ClassFullName(k);
    // Stays None when idType is null, is not a System.Type, or names a type that CellOf does not
    // know.
    Cell idCell = Cell::None;
    if (idType && mono_object_isinst(idType, systemType))
        idCell = CellOf(mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(idType)));
    // A host type: a proxy class of the binding assembly, filled through its registered fields.
    static MonoClass* hostObject = ScriptRuntime::Get().BindingClass("Vantor.Kandu.IL", "HostObject");
    if (hostObject && mono_class_is_subclass_of(k, hostObject, false)) {
        // The registry is keyed by the managed full name, so a proxy class without registered
        // fields ends here with an error.
        const auto* host = Zelk::Tarvo::Utils::HostRecordType::Find(full);
        if (!host) {
            Log::Error("Unknow data type : " + full);
            return nullptr;
        }
        return MakeHostTable(*csv, *host, idIndex, idCell);
    }
    if (!ScriptRuntime::Get().IsScriptClass(k)) {
        Log::Error("Unknow data type : " + full);
        return nullptr;
    }

    // Columns in their table order, so the log reads the same on every run.
    std::vector<FieldDesc> fields;
    for (const auto& name : csv->ColumnsName()) {
        auto it = csv->Columns().find(name);
        if (it == csv->Columns().end()) continue;
        MonoClassField* f = nullptr;
        // Starts at k and moves towards the base classes, so a derived field hides a base field of
        // the same name.
        for (MonoClass* c = k; c && !f; c = mono_class_get_parent(c)) f = mono_class_get_field_from_name(c, name.c_str());
        // Access is a number under the mask, not a set of flags, so it is compared whole: family
        // (4) shares a bit with public (6) and would pass a plain bit test.
        if (!f || (mono_field_get_flags(f) & MONO_FIELD_ATTR_FIELD_ACCESS_MASK) != MONO_FIELD_ATTR_PUBLIC ||
            (mono_field_get_flags(f) & MONO_FIELD_ATTR_STATIC)) {
            Log::Error("Cannot find field " + name + " in ILType : " + full);
            continue;
        }
        Cell cell = CellOf(mono_field_get_type(f));
        if (cell == Cell::None) {
            Log::Error("Unknow field type " + TypeText(mono_field_get_type(f)) + " on field " + name + " in ILType : " + full);
            continue;
        }
        fields.push_back({name, cell, it->second, f});
    }

    MonoDomain* domain = ScriptRuntime::Get().Domain();
    MonoMethod* setItem = nullptr;
    MonoObject* table = NewTable(setItem);
    MonoMethod* ctor = mono_class_get_method_from_name(k, ".ctor", 0);

    std::unordered_set<std::string> seen;
    const int32_t n = csv->Length();
    for (int32_t i = 0; i < n; ++i) {
        MonoObject* rec = mono_object_new(domain, k);
        MonoObject* exc = nullptr;
        // The constructor goes first, so the values it assigns survive in fields without a column,
        // and the cells written below override the others.
        if (ctor) {
            Mono::RuntimeInvoke(ctor, rec, nullptr, &exc, "record constructor");
            Mono::ThrowIfError(exc);
        }
        for (const auto& fd : fields) {
            switch (fd.Type) {
                case Cell::Int: {
                    int32_t v = csv->GetInt(i, fd.DataIndex);
                    mono_field_set_value(rec, fd.Field, &v);
                    break;
                }
                case Cell::Float: {
                    float v = csv->GetFloat(i, fd.DataIndex);
                    mono_field_set_value(rec, fd.Field, &v);
                    break;
                }
                case Cell::Double: {
                    double v = csv->GetDouble(i, fd.DataIndex);
                    mono_field_set_value(rec, fd.Field, &v);
                    break;
                }
                case Cell::String: {
                    auto v = csv->GetString(i, fd.DataIndex);
                    // A string field takes the object pointer itself, where the number fields take
                    // the address of a value. A cell without a string stores null.
                    mono_field_set_value(rec, fd.Field, v ? Mono::NewString(*v) : nullptr);
                    break;
                }
                case Cell::None: break;
            }
        }
        auto id = Zelk::Tarvo::Utils::ReadDataId(*csv, i, idIndex, DataCellOf(idCell));
        // A row without an id is dropped after its record was built, with no more than a debug
        // line. The number logged is the row index, counted from 0.
        if (!id) {
            Log::Debug(full + " ID is null at line : " + std::to_string(i));
            continue;
        }
        std::string text = Zelk::Tarvo::Utils::DataIdText(*id);
        // A repeated id is reported but still stored, so the later row wins: ids 5, 7, 5 leave two
        // entries, and 5 leads to the third row.
        if (!seen.insert(text).second) Log::Error("Repeated " + full + " ID : " + text + " at line " + std::to_string(i));
        void* args[2] = {BoxId(*id), rec};
        Mono::RuntimeInvoke(setItem, table, args, &exc, "table set");
        Mono::ThrowIfError(exc);
    }
    return table;
}

}  // namespace Vantor::Kandu::IL::Bind
