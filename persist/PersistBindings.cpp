// The C++ side of the bound members of persist/bind/*.bind (see script/README.md).
#include <mono/metadata/reflection.h>

#include <cstring>

#include "PersistBindingsGen.h"

#include "lite/DataPersistManager.h"
#include "lite/Exception.h"
#include "persist/ScriptSave.h"
#include "script/Adapt.h"
#include "script/HostObjects.h"
#include "script/Marshal.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::Bind {

namespace Persist = Vantor::Kandu::Persist;
using Persist::GameDataSource;
using Persist::JsonSaveData;
using Persist::JsonSaveDataSet;
using Vantor::Persist::Source::TextFilesSource;

namespace {
// Turns a null managed string into an empty one, for names, keys and paths where the native side
// takes a plain string. Texts and values are not passed through it, so there null stays distinct
// from empty.
std::string Req(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// Managed one-dimensional arrays of the record's element types.
template <class T>
MonoClass* ElementClass() {
    // The four branches cover the element types of the record's array getters and setters;
    // whatever is not a number type here ends up as string.
    if constexpr (std::is_same_v<T, int32_t>) return mono_get_int32_class();
    else if constexpr (std::is_same_v<T, float>) return mono_get_single_class();
    else if constexpr (std::is_same_v<T, double>) return mono_get_double_class();
    else return mono_get_string_class();
}

// Copies a native array into a new managed one. None becomes a null reference and an empty vector
// a zero-length array, so script code can tell a missing value from an empty one.
template <class T>
MonoObject* ToArray(const std::optional<std::vector<T>>& v) {
    if (!v) return nullptr;
    MonoArray* a = mono_array_new(ScriptRuntime::Get().Domain(), ElementClass<T>(), v->size());
    // Strings are references the garbage collector must track, so they are stored with
    // mono_array_setref, which runs the write barrier. Numbers are written straight into their
    // slots.
    for (size_t i = 0; i < v->size(); ++i) {
        if constexpr (std::is_same_v<T, std::string>)
            mono_array_setref(a, i, Mono::NewString((*v)[i]));
        else
            mono_array_set(a, T, i, (*v)[i]);
    }
    return reinterpret_cast<MonoObject*>(a);
}

// The reverse of ToArray: null gives none, which the record's array setters store as JSON null,
// while a zero-length array gives an empty vector.
template <class T>
std::optional<std::vector<T>> FromArray(MonoObject* o) {
    if (!o) return std::nullopt;
    MonoClass* k = mono_object_get_class(o);
    // The element class must match exactly, with no numeric conversion, because mono_array_get
    // below reads raw slots of sizeof(T). A double[] read as float would step 4 bytes through
    // 8-byte elements. The rank test turns away int[,], whose rank is 2.
    if (mono_class_get_rank(k) != 1 || mono_class_get_element_class(k) != ElementClass<T>())
        throw InvalidCastException("Expected an array of " + Mono::ClassFullName(ElementClass<T>()) + ", got " +
                                   Mono::ClassFullName(k));
    MonoArray* a = reinterpret_cast<MonoArray*>(o);
    // Sized up front and filled by index, so the result has the same length and order as the
    // managed array.
    std::vector<T> out(mono_array_length(a));
    for (size_t i = 0; i < out.size(); ++i) {
        if constexpr (std::is_same_v<T, std::string>)
            out[i] = Mono::ToString(mono_array_get(a, MonoString*, i));
        else
            out[i] = mono_array_get(a, T, i);
    }
    return out;
}

// A new Dictionary<string, V> for the value class given by its assembly-qualified name.
MonoObject* NewDictionary(const std::string& valueType, MonoMethod** add) {
    // Each type argument has its own inner brackets because an assembly-qualified name contains a
    // comma. For "System.Object, mscorlib" the text ends in [[System.String,
    // mscorlib],[System.Object, mscorlib]].
    std::string name = "System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[" + valueType + "]]";
    // Mono takes the name as a writable char*, hence data() on a local, non-const string.
    MonoType* t = mono_reflection_type_from_name(name.data(), mono_get_corlib());
    if (!t) throw Vantor::Sys::InvalidOperationException("Cannot make " + name);
    MonoClass* k = mono_class_from_mono_type(t);
    MonoObject* d = mono_object_new(ScriptRuntime::Get().Domain(), k);
    // mono_object_new only allocates; this runs the default constructor, without which the
    // dictionary's fields would not be set up for Add.
    mono_runtime_object_init(d);
    *add = mono_class_get_method_from_name(k, "Add", 2);
    // The Add method is handed back through the out parameter, so callers look it up once per
    // dictionary and not once per entry.
    return d;
}

// Adds one entry through the managed Add. The value must be a reference type: it is passed as the
// object pointer itself, whereas Mono expects a pointer to the raw data for a value type.
void DictionaryAdd(MonoObject* d, MonoMethod* add, const std::string& key, MonoObject* value) {
    void* args[2] = {Mono::NewString(key), value};
    MonoObject* exc = nullptr;
    Mono::RuntimeInvoke(add, d, args, &exc, "dictionary add");
    // A managed exception arrives in exc and does not unwind native frames, so it has to be
    // checked after the call. Dictionary.Add raises one for a duplicate key, for example.
    Mono::ThrowIfError(exc);
}

// Returns an owning pointer. Callers must keep it in a local while they use the raw pointer from
// get(), since the adapter may have no other owner.
std::shared_ptr<Persist::ISaveObj> SaveObjArg(MonoObject* obj) { return AdaptArg<Persist::ISaveObj>(obj); }
}  // namespace

// ---- TextFilesSource

std::shared_ptr<TextFilesSource> TextFilesSource_New(std::optional<std::string> path) {
    return std::make_shared<TextFilesSource>(Req(path));
}
std::shared_ptr<TextFilesSource> TextFilesSource_New_2(std::optional<std::string> path, MonoObject* key) {
    ScriptValue k = FromManaged(key);
    std::vector<uint8_t> bytes;
    // Only a value holding a non-null Bytes fills the vector. Null or a value of another kind
    // raises no error here and leaves it empty. The bytes are copied, so the source does not share
    // storage with the script value.
    if (auto* b = std::get_if<Bytes>(&k); b && *b) bytes = **b;
    return std::make_shared<TextFilesSource>(Req(path), std::move(bytes));
}
bool TextFilesSource_Has(TextFilesSource& self, std::optional<std::string> name) { return self.Has(Req(name)); }
std::optional<std::string> TextFilesSource_Get(TextFilesSource& self, std::optional<std::string> name) {
    return self.Get(Req(name));
}
// Only the name goes through Req; a null text reaches the source as none, not as an empty text.
void TextFilesSource_Create(TextFilesSource& self, std::optional<std::string> name, std::optional<std::string> text) {
    self.Create(Req(name), std::move(text));
}
void TextFilesSource_Update(TextFilesSource& self, std::optional<std::string> name, std::optional<std::string> text) {
    self.Update(Req(name), std::move(text));
}
void TextFilesSource_Delete(TextFilesSource& self, std::optional<std::string> name) { self.Delete(Req(name)); }

// ---- GameDataSource

std::shared_ptr<GameDataSource> GameDataSource_New(std::shared_ptr<TextFilesSource> source) {
    return GameDataSource::New(std::move(source));
}
std::shared_ptr<TextFilesSource> GameDataSource_get_Source(GameDataSource& self) {
    // The native property can hold another kind of source, but the script side knows only
    // TextFilesSource. For any other kind the cast yields null, the same answer as for no source
    // at all.
    return std::dynamic_pointer_cast<TextFilesSource>(self.Source());
}
void GameDataSource_set_Source(GameDataSource& self, std::shared_ptr<TextFilesSource> value) {
    self.SetSource(std::move(value));
}
void GameDataSource_Delete(GameDataSource& self, std::optional<std::string> name) { self.Delete(Req(name)); }
// The managed object is converted to a SaveValue first; the data source never handles a MonoObject
// directly.
void GameDataSource_Update(GameDataSource& self, std::optional<std::string> name, MonoObject* value) {
    self.Update(Req(name), Persist::ScriptSave::FromManaged(value));
}
void GameDataSource_Create(GameDataSource& self, std::optional<std::string> name, MonoObject* value) {
    self.Create(Req(name), Persist::ScriptSave::FromManaged(value));
}
void GameDataSource_Get(GameDataSource& self, std::optional<std::string> name, MonoObject* obj) {
    // Held in a local so that the adapter outlives the call; Get receives only a raw pointer.
    auto o = SaveObjArg(obj);
    self.Get(Req(name), o.get());
}
// The overload that returns a value: the reflection type object is turned into a SaveType, which
// tells the source what to produce, and the result is converted back for the script.
MonoObject* GameDataSource_Get_2(GameDataSource& self, std::optional<std::string> name, MonoObject* type) {
    return Persist::ScriptSave::ToManaged(self.Get(Req(name), Persist::ScriptSave::TypeOfReflection(type)));
}
MonoObject* GameDataSource_FindWithPrefix(GameDataSource& self, MonoObject* type, std::optional<std::string> prefix) {
    auto found = self.FindWithPrefix(Persist::ScriptSave::TypeOfReflection(type), Req(prefix));
    MonoMethod* add = nullptr;
    // The record type is known only at run time, so the values are typed as object and the script
    // has to cast them.
    MonoObject* d = NewDictionary("System.Object, mscorlib", &add);
    // The dictionary is a fresh copy for each call; adding or removing entries in it does not
    // touch the source.
    for (auto& [name, obj] : found) DictionaryAdd(d, add, name, Persist::ScriptSave::ToManaged(obj));
    return d;
}
MonoObject* GameDataSource_GetOrNew(GameDataSource& self, MonoObject* type, std::optional<std::string> name) {
    return Persist::ScriptSave::ToManaged(self.GetOrNew(Persist::ScriptSave::TypeOfReflection(type), Req(name)));
}
void GameDataSource_SaveObject(GameDataSource& self, std::optional<std::string> name, Persist::DataPersistType type,
                               MonoObject* obj) {
    // A managed enum can carry any integer, so a value outside the three known members is refused
    // here, before the object is converted or anything is passed to the source.
    if (type != Persist::DataPersistType::Update && type != Persist::DataPersistType::Create &&
        type != Persist::DataPersistType::Delete)
        throw Vantor::Sys::ArgumentOutOfRangeException("Unknown DataPersistType " + std::to_string(static_cast<int>(type)));
    self.SaveObject(Req(name), type, Persist::ScriptSave::FromManaged(obj));
}

// ---- JsonSaveData

std::shared_ptr<JsonSaveData> JsonSaveData_New() { return std::make_shared<JsonSaveData>(); }
// Managed overloads need separate native functions, so the constructor appears once per source
// type. This one and the next take no text, so the record reads what is stored under its name.
std::shared_ptr<JsonSaveData> JsonSaveData_New_2(std::shared_ptr<GameDataSource> source, std::optional<std::string> name) {
    return JsonSaveData::New(std::move(source), Req(name));
}
// Building a record on a set does not add it to the set's map: the set's Get functions only read.
// It joins the map when it is created through the set.
std::shared_ptr<JsonSaveData> JsonSaveData_New_3(std::shared_ptr<JsonSaveDataSet> source, std::optional<std::string> name) {
    return JsonSaveData::New(std::move(source), Req(name));
}
// The text given here is used in place of a read from the source; null text gives an empty,
// unsaved record.
std::shared_ptr<JsonSaveData> JsonSaveData_New_4(std::shared_ptr<GameDataSource> source, std::optional<std::string> name,
                                                 std::optional<std::string> text) {
    return JsonSaveData::New(std::move(source), Req(name), text);
}
std::shared_ptr<JsonSaveData> JsonSaveData_New_5(std::shared_ptr<JsonSaveDataSet> source, std::optional<std::string> name,
                                                 std::optional<std::string> text) {
    return JsonSaveData::New(std::move(source), Req(name), text);
}
std::optional<std::string> JsonSaveData_get_Name(JsonSaveData& self) { return self.Name(); }
bool JsonSaveData_get_Unsaved(JsonSaveData& self) { return self.Unsaved(); }
void JsonSaveData_Create(JsonSaveData& self) { self.Create(); }
void JsonSaveData_Delete(JsonSaveData& self) { self.Delete(); }
void JsonSaveData_Update(JsonSaveData& self) { self.Update(); }
std::optional<std::string> JsonSaveData_GetString(JsonSaveData& self, std::optional<std::string> key) {
    return self.GetString(Req(key));
}
int32_t JsonSaveData_GetInt(JsonSaveData& self, std::optional<std::string> key) { return self.GetInt(Req(key)); }
double JsonSaveData_GetDouble(JsonSaveData& self, std::optional<std::string> key) { return self.GetDouble(Req(key)); }
float JsonSaveData_GetFloat(JsonSaveData& self, std::optional<std::string> key) { return self.GetFloat(Req(key)); }
bool JsonSaveData_GetBool(JsonSaveData& self, std::optional<std::string> key) { return self.GetBool(Req(key)); }
// The array getters share one path: the record parses the value, then ToArray copies it. Changing
// the returned array therefore does not change the record; the script must call the setter.
MonoObject* JsonSaveData_GetIntArray(JsonSaveData& self, std::optional<std::string> key) {
    return ToArray(self.GetIntArray(Req(key)));
}
MonoObject* JsonSaveData_GetFloatArray(JsonSaveData& self, std::optional<std::string> key) {
    return ToArray(self.GetFloatArray(Req(key)));
}
MonoObject* JsonSaveData_GetDoubleArray(JsonSaveData& self, std::optional<std::string> key) {
    return ToArray(self.GetDoubleArray(Req(key)));
}
MonoObject* JsonSaveData_GetStringArray(JsonSaveData& self, std::optional<std::string> key) {
    return ToArray(self.GetStringArray(Req(key)));
}
// The value stays optional, so a null string is handed to the record as none and not as "".
void JsonSaveData_SetString(JsonSaveData& self, std::optional<std::string> key, std::optional<std::string> value) {
    self.SetString(Req(key), value);
}
void JsonSaveData_SetInt(JsonSaveData& self, std::optional<std::string> key, int32_t value) { self.SetInt(Req(key), value); }
void JsonSaveData_SetDouble(JsonSaveData& self, std::optional<std::string> key, double value) {
    self.SetDouble(Req(key), value);
}
void JsonSaveData_SetFloat(JsonSaveData& self, std::optional<std::string> key, float value) {
    self.SetFloat(Req(key), value);
}
void JsonSaveData_SetBool(JsonSaveData& self, std::optional<std::string> key, bool value) { self.SetBool(Req(key), value); }
// The array setters convert before they call the record, so a wrong element type throws with the
// record unchanged and no update queued.
void JsonSaveData_SetIntArray(JsonSaveData& self, std::optional<std::string> key, MonoObject* value) {
    self.SetIntArray(Req(key), FromArray<int32_t>(value));
}
void JsonSaveData_SetFloatArray(JsonSaveData& self, std::optional<std::string> key, MonoObject* value) {
    self.SetFloatArray(Req(key), FromArray<float>(value));
}
void JsonSaveData_SetDoubleArray(JsonSaveData& self, std::optional<std::string> key, MonoObject* value) {
    self.SetDoubleArray(Req(key), FromArray<double>(value));
}
// Shares the exact type check with the number arrays: an object[] is refused even when all its
// elements are strings.
void JsonSaveData_SetStringArray(JsonSaveData& self, std::optional<std::string> key, MonoObject* value) {
    self.SetStringArray(Req(key), FromArray<std::string>(value));
}
void JsonSaveData_FromSaveData(JsonSaveData& self, std::optional<std::string> str) { self.FromSaveData(str); }
std::optional<std::string> JsonSaveData_ToSaveData(JsonSaveData& self) { return self.ToSaveData(); }
std::optional<std::string> JsonSaveData_ToString(JsonSaveData& self) { return self.ToString(); }

// ---- JsonSaveDataSet

std::shared_ptr<JsonSaveDataSet> JsonSaveDataSet_New(std::shared_ptr<GameDataSource> source,
                                                     std::optional<std::string> prefix) {
    // A null prefix becomes an empty one, which passes the set's name check for every name.
    return JsonSaveDataSet::New(std::move(source), Req(prefix));
}
int32_t JsonSaveDataSet_get_Count(JsonSaveDataSet& self) { return self.Count(); }
// Builds a new dictionary on each call, so scripts should keep the result when looping. It is a
// snapshot of the names, but its values wrap the set's own records, and a change made through them
// reaches those records.
MonoObject* JsonSaveDataSet_get_Data(JsonSaveDataSet& self) {
    MonoMethod* add = nullptr;
    // A generic argument outside mscorlib needs its assembly name, and the managed record class
    // lives in the binding assembly, so the name is read from the loaded image.
    std::string binding = mono_image_get_name(ScriptRuntime::Get().BindingImage());
    MonoObject* d = NewDictionary("Vantor.Kandu.Persist.JsonSaveData, " + binding, &add);
    for (auto& [name, rec] : self.Data()) DictionaryAdd(d, add, name, HostObjects::Wrap(rec));
    return d;
}
// A null name is looked up as an empty one; with a non-empty prefix that fails the check, so the
// answer is false with a logged error, not an exception.
bool JsonSaveDataSet_Has(JsonSaveDataSet& self, std::optional<std::string> name) { return self.Has(Req(name)); }
std::shared_ptr<JsonSaveData> JsonSaveDataSet_GetOrNew(JsonSaveDataSet& self, std::optional<std::string> name) {
    return self.GetOrNew(Req(name));
}
// Same result as GetOrNew: a record already held under the name is returned as it is, not replaced
// by a new one.
std::shared_ptr<JsonSaveData> JsonSaveDataSet_Create(JsonSaveDataSet& self, std::optional<std::string> name) {
    return self.Create(Req(name));
}
void JsonSaveDataSet_Delete(JsonSaveDataSet& self, std::optional<std::string> name) { self.Delete(Req(name)); }
// The set compares record pointers, so the value must lead back to the very record it holds. A
// mismatch is logged, not thrown, and the script gets no sign of it.
void JsonSaveDataSet_Update(JsonSaveDataSet& self, std::optional<std::string> name, MonoObject* value) {
    self.Update(Req(name), Persist::ScriptSave::FromManaged(value));
}
// Registers a record the script already has, unlike the one-argument Create, which finds or makes
// one.
void JsonSaveDataSet_Create_2(JsonSaveDataSet& self, std::optional<std::string> name, MonoObject* value) {
    self.Create(Req(name), Persist::ScriptSave::FromManaged(value));
}
void JsonSaveDataSet_Get(JsonSaveDataSet& self, std::optional<std::string> name, MonoObject* obj) {
    // Named for the same reason as in GameDataSource_Get: the owner must last until Get returns.
    auto o = SaveObjArg(obj);
    self.Get(Req(name), o.get());
}
MonoObject* JsonSaveDataSet_Get_2(JsonSaveDataSet& self, std::optional<std::string> name, MonoObject* type) {
    return Persist::ScriptSave::ToManaged(self.Get(Req(name), Persist::ScriptSave::TypeOfReflection(type)));
}

// ---- SaveCompletedTrigger

void SaveCompletedTrigger_Execute(MonoObject* callback) {
    // Stays empty for a null callback, and the empty function is still passed to Execute.
    std::function<void()> f;
    if (callback) {
        // std::function needs a copyable target, so the delegate sits in a shared_ptr: copies of f
        // share one ManagedDelegate, which lives until the last copy is gone.
        auto del = std::make_shared<ManagedDelegate>(callback);
        f = [del] { del->Invoke(nullptr); };
    }
    Assets::Libs::Vantor::Persist::SaveCompletedTrigger::Execute(std::move(f));
}

}  // namespace Vantor::Kandu::IL::Bind

namespace Vantor::Kandu::IL::Bind {

using Vantor::Persist::PropsSaveData;

namespace {
// Same rule as Req: a null name becomes an empty one.
std::string Name(const std::optional<std::string>& s) { return s.value_or(std::string()); }
}  // namespace

std::shared_ptr<PropsSaveData> PropsSaveData_New(std::shared_ptr<Vantor::Persist::Source::TextFilesSource> source) {
    return std::make_shared<PropsSaveData>(std::move(source));
}
bool PropsSaveData_Has(PropsSaveData& self, std::optional<std::string> name) { return self.Has(Name(name)); }
void PropsSaveData_Delete(PropsSaveData& self, std::optional<std::string> name) { self.Delete(Name(name)); }
std::optional<std::string> PropsSaveData_GetString(PropsSaveData& self, std::optional<std::string> name) {
    return self.GetString(Name(name));
}
// A null val is passed on as none, so it stays distinct from an empty string.
void PropsSaveData_SetString(PropsSaveData& self, std::optional<std::string> name, std::optional<std::string> val) {
    self.SetString(Name(name), std::move(val));
}
int32_t PropsSaveData_GetInt(PropsSaveData& self, std::optional<std::string> name) { return self.GetInt(Name(name)); }
void PropsSaveData_SetInt(PropsSaveData& self, std::optional<std::string> name, int32_t val) { self.SetInt(Name(name), val); }
// Long values have their own pair of functions, since a 64-bit number would not fit through the
// int32_t ones.
int64_t PropsSaveData_GetLong(PropsSaveData& self, std::optional<std::string> name) { return self.GetLong(Name(name)); }
void PropsSaveData_SetLong(PropsSaveData& self, std::optional<std::string> name, int64_t val) {
    self.SetLong(Name(name), val);
}
bool PropsSaveData_GetBool(PropsSaveData& self, std::optional<std::string> name) { return self.GetBool(Name(name)); }
void PropsSaveData_SetBool(PropsSaveData& self, std::optional<std::string> name, bool val) { self.SetBool(Name(name), val); }

}  // namespace Vantor::Kandu::IL::Bind

namespace Vantor::Kandu::IL::Bind {
// Static on both sides, so there is no self argument and a script can poll it without holding any
// source or record.
bool DataPersistManager_get_IsCompleted() { return Vantor::Persist::DataPersistManager::IsCompleted(); }
}  // namespace Vantor::Kandu::IL::Bind
