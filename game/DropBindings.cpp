// The C++ side of the drop-table members of game/bind/*.bind, and how drop tables reach
// scripts: the IDropTable adaptor and the managed name lists.
#include <mono/metadata/reflection.h>

#include "GameBindingsGen.h"
#include "game/DropTable.h"
#include "game/ScriptLists.h"
#include "lite/Exception.h"
#include "script/Adapt.h"
#include "script/Adaptors.h"
#include "script/HostObjects.h"
#include "script/Marshal.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"

namespace Zelk::Tarvo::Data::Drop {

namespace IL = Vantor::Kandu::IL;
using IL::GcHandle;
using IL::ScriptRuntime;

namespace {

// An exception raised by the managed method is handed to ThrowIfError before the result is used.
// Value type results come back boxed, which is why callers unbox counts and flags.
MonoObject* Call(MonoMethod* m, MonoObject* self, void** args) {
    MonoObject* exc = nullptr;
    MonoObject* r = mono_runtime_invoke(m, self, args, &exc);
    IL::Mono::ThrowIfError(exc);
    return r;
}

MonoClass* CorlibClass(const char* ns, const char* name) {
    MonoClass* k = mono_class_from_name(mono_get_corlib(), ns, name);
    if (!k) throw Vantor::Sys::InvalidOperationException(std::string("Cannot find ") + ns + "." + name);
    return k;
}

}  // namespace

using Zelk::Tarvo::Game::ScriptLists::NewList;

MonoObject* NameList(const Names& names) {
    return NewList("System.String, mscorlib", names.size(),
                   [&](size_t i) -> void* { return IL::Mono::NewString(names[i]); });
}

// The names of a managed List<string> (none for null).
std::optional<Names> NamesOf(MonoObject* obj) {
    // Null stays distinct from an empty list: DropTable_Execute passes it on as a null pointer.
    if (!obj) return std::nullopt;
    // The calls below can allocate and so start a collection; the handle keeps the list reachable,
    // and its target is read afresh for each call.
    GcHandle list(obj, false);
    MonoClass* k = mono_object_get_class(obj);
    MonoMethod* count = IL::FindMethod(k, "get_Count", 0);
    MonoMethod* get = IL::FindMethod(k, "get_Item", 1);
    if (!count || !get) throw IL::InvalidCastException("Expected a list of strings, got " + IL::Mono::ClassFullName(k));
    const int32_t n = *static_cast<int32_t*>(mono_object_unbox(Call(count, list.Target(), nullptr)));
    Names out;
    for (int32_t i = 0; i < n; ++i) {
        void* args[1] = {&i};
        MonoObject* s = Call(get, list.Target(), args);
        if (s && mono_object_get_class(s) != mono_get_string_class())
            throw IL::InvalidCastException("Expected a list of strings");
        out.push_back(IL::Mono::ToString(reinterpret_cast<MonoString*>(s)));
    }
    return out;
}

// Must run before a set executes script tables: the adaptor lets a script object stand as an
// IDropTable, and MakeNameList builds the list that IDropTableWrapper::Execute passes on. While
// the hook is unset, scripts get an empty argument instead.
void RegisterDropTableScripting() {
    IL::Adaptor::RegisterAdaptor(IDropTableAdaptor());
    IDropTableWrapper::MakeNameList = [](const Names& names) -> IL::ScriptValue {
        return std::shared_ptr<Vantor::Kandu::Core::IScriptObject>(IL::MonoObjectRef::Strong(NameList(names)));
    };
}

}  // namespace Zelk::Tarvo::Data::Drop

namespace Vantor::Kandu::IL::Bind {

using namespace Zelk::Tarvo::Data::Drop;
using Zelk::Tarvo::Data::DropOptionA;

namespace {
// A null script string becomes empty text, which the tables read as not given: no items means no
// options, no weights means weight 1 for each item, and no times leaves the table's initial
// counts.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

MonoObject* ResultList(const DropResults& results) {
    namespace Lists = Zelk::Tarvo::Game::ScriptLists;
    return Lists::NewList(Lists::BindingTypeName("Zelk.Tarvo.Data.Drop", "DropResult"), results.size(), [&](size_t i) -> void* {
        return HostObjects::Wrap(std::make_shared<DropResult>(results[i]));
    });
}
}  // namespace

std::shared_ptr<DropResult> DropResult_New(std::optional<std::string> item, int32_t count) {
    return std::make_shared<DropResult>(Text(item), count);
}
std::optional<std::string> DropResult_get_Item(DropResult& self) { return self.Item; }
int32_t DropResult_get_Count(DropResult& self) { return self.Count; }

std::shared_ptr<DropTable> DropTable_New() { return std::make_shared<DropTable>(); }
std::shared_ptr<DropTable> DropTable_New_2(std::optional<std::string> items, std::optional<std::string> weights,
                                           std::optional<std::string> times) {
    return std::make_shared<DropTable>(Text(items), Text(weights), Text(times));
}
std::shared_ptr<DropTable> DropTable_New_3(std::optional<std::string> items, std::optional<std::string> weights,
                                           int32_t minTimes, int32_t maxTimes) {
    return std::make_shared<DropTable>(Text(items), Text(weights), minTimes, maxTimes);
}
// The managed names are copied before the draw, so the table works on a snapshot and the script's
// list stays as it was. A plain DropTable ignores them; a FillDropTable counts them.
MonoObject* DropTable_Execute(DropTable& self, MonoObject* dropList) {
    auto names = NamesOf(dropList);
    return ResultList(self.Execute(names ? &*names : nullptr));
}
MonoObject* DropTable_ItemList(DropTable& self) { return NameList(self.ItemList()); }
std::optional<std::string> DropTable_ToString(DropTable& self) { return self.ToString(); }

std::shared_ptr<DropTableSet> DropTableSet_New() { return std::make_shared<DropTableSet>(); }
// Gives back the same set, not a copy, so scripts can chain calls. shared_from_this needs the set
// to be owned by a shared_ptr already, which DropTableSet_New provides.
std::shared_ptr<DropTableSet> DropTableSet_Add(DropTableSet& self, MonoObject* table) {
    self.Add(AdaptArg<IDropTable>(table));
    return self.shared_from_this();
}
std::shared_ptr<DropTableSet> DropTableSet_Add_2(DropTableSet& self, std::optional<std::string> items,
                                                 std::optional<std::string> weights, std::optional<std::string> times) {
    // The temporary strings live until the end of this statement. That is long enough, because the
    // table copies the item names, turns weights and times into numbers, and keeps no view.
    self.Add(Text(items), Text(weights), std::string_view(Text(times)));
    return self.shared_from_this();
}
std::shared_ptr<DropTableSet> DropTableSet_Add_3(DropTableSet& self, std::optional<std::string> items,
                                                 std::optional<std::string> weights, int32_t times) {
    self.Add(Text(items), Text(weights), times);
    return self.shared_from_this();
}
// total is the size the whole list should reach, counting names from tables added earlier, so the
// position of this call in the chain changes the result.
std::shared_ptr<DropTableSet> DropTableSet_AddFill(DropTableSet& self, std::optional<std::string> items,
                                                   std::optional<std::string> weights, int32_t total) {
    self.AddFill(Text(items), Text(weights), total);
    return self.shared_from_this();
}
std::shared_ptr<DropTableSetResult> DropTableSet_Execute(DropTableSet& self) {
    return std::make_shared<DropTableSetResult>(self.Execute());
}
std::shared_ptr<DropTableSetResult> DropTableSet_ItemList(DropTableSet& self) {
    return std::make_shared<DropTableSetResult>(self.ItemList());
}

// Works through the non-generic IDictionary, so keys and values need not be strings and are taken
// as text. The pairs are gathered completely before the names are touched: an exception while
// enumerating leaves the result unchanged. A null map changes nothing.
std::shared_ptr<DropTableSetResult> DropTableSetResult_Replace(DropTableSetResult& self, MonoObject* map) {
    if (map) {
        GcHandle keep(map, false);
        MonoClass* idict = CorlibClass("System.Collections", "IDictionary");
        MonoClass* ienum = CorlibClass("System.Collections", "IEnumerator");
        MonoClass* ientry = CorlibClass("System.Collections", "IDictionaryEnumerator");
        if (!mono_object_isinst(map, idict)) throw InvalidCastException("Replace takes a dictionary");
        // Looks the method up on the interface, then finds the map's own implementation. A lookup
        // by name on the class could pick its public GetEnumerator, which for Dictionary returns
        // another type.
        MonoMethod* getEnum = mono_object_get_virtual_method(map, mono_class_get_method_from_name(idict, "GetEnumerator", 0));
        GcHandle en(Call(getEnum, keep.Target(), nullptr), false);
        MonoMethod* moveNext = mono_object_get_virtual_method(en.Target(), mono_class_get_method_from_name(ienum, "MoveNext", 0));
        MonoMethod* key = mono_object_get_virtual_method(en.Target(), mono_class_get_method_from_name(ientry, "get_Key", 0));
        MonoMethod* value = mono_object_get_virtual_method(en.Target(), mono_class_get_method_from_name(ientry, "get_Value", 0));
        // A null key or value becomes empty text, other objects go through their ToString, so an
        // Int32 5 becomes "5". Replace later skips pairs with an empty key.
        auto text = [](MonoObject* o) -> std::string {
            if (!o) return std::string();
            MonoObject* exc = nullptr;
            MonoString* s = mono_object_to_string(o, &exc);
            Mono::ThrowIfError(exc);
            return Mono::ToString(s);
        };
        std::vector<std::pair<std::string, std::string>> pairs;
        while (*static_cast<MonoBoolean*>(mono_object_unbox(Call(moveNext, en.Target(), nullptr)))) {
            std::string k = text(Call(key, en.Target(), nullptr));
            std::string v = text(Call(value, en.Target(), nullptr));
            pairs.emplace_back(std::move(k), std::move(v));
        }
        self.Replace(&pairs);
    }
    return self.shared_from_this();
}
MonoObject* DropTableSetResult_Result(DropTableSetResult& self) {
    auto names = self.Result();
    if (!names) return nullptr;
    MonoArray* a = mono_array_new(ScriptRuntime::Get().Domain(), mono_get_string_class(), names->size());
    for (size_t i = 0; i < names->size(); ++i) mono_array_setref(a, i, Mono::NewString((*names)[i]));
    return reinterpret_cast<MonoObject*>(a);
}
MonoObject* DropTableSetResult_Result_2(DropTableSetResult& self, MonoObject* convertor) {
    // Tested before the convertor, so a null convertor raises an error only when there is a result
    // to convert.
    if (!self.result) return nullptr;
    Mono::RequireArg(convertor, "convertor");
    ManagedDelegate del(convertor);
    auto ids = self.Result([&](const std::string& name) -> int32_t {
        void* args[1] = {Mono::NewString(name)};
        MonoObject* r = del.Invoke(args);
        // Unboxing does not check types, so anything but a boxed Int32, null or an Int64 for
        // instance, must be refused before the read.
        if (!r || mono_object_get_class(r) != mono_get_int32_class()) throw InvalidCastException("The convertor gave no Int32");
        return *static_cast<int32_t*>(mono_object_unbox(r));
    });
    // ids holds a value, since result was tested above. The array is made only after the last
    // convertor call, so an exception from the script leaves nothing half filled.
    MonoArray* a = mono_array_new(ScriptRuntime::Get().Domain(), mono_get_int32_class(), ids->size());
    for (size_t i = 0; i < ids->size(); ++i) mono_array_set(a, int32_t, i, (*ids)[i]);
    return reinterpret_cast<MonoObject*>(a);
}

std::shared_ptr<DropOptionA> DropOptionA_New(std::optional<std::string> type, int32_t count, float rate) {
    return std::make_shared<DropOptionA>(Text(type), count, rate);
}
std::optional<std::string> DropOptionA_get_Type(DropOptionA& self) { return self.Type; }

}  // namespace Vantor::Kandu::IL::Bind
