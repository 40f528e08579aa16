// The C++ side of the bound members of loading/bind/*.bind (see script/README.md).
#include <mono/metadata/reflection.h>

#include "LoadingBindingsGen.h"
#include "lite/Exception.h"
#include "script/Adapt.h"
#include "script/HostObjects.h"
#include "script/Marshal.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL::Bind {

using Loading::CopyStreamTask;
using Loading::DownloadResTask;
using Loading::LoadingTasks;
using Res::ResInfo;
using Res::ResInfoList;

namespace {
// An absent string becomes an empty one, so the native calls that take plain strings get a value;
// past this point null and "" from script cannot be told apart.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// Only a null pointer gives a null object. An empty but present byte vector still goes through
// ToManaged, so "no data" and "zero bytes" take different routes.
MonoObject* BytesOut(const std::shared_ptr<const std::vector<uint8_t>>& b) {
    return b ? ToManaged(ScriptValue(Bytes(b))) : nullptr;
}

// A null delegate gives an empty std::function, which is what LoadingTasks tests for before it
// calls back. The ManagedDelegate sits behind a shared_ptr because std::function needs a copyable
// target: copies share the one wrapper, and it goes when the last copy is destroyed.
std::function<void()> ActionOf(MonoObject* del) {
    if (!del) return nullptr;
    auto d = std::make_shared<ManagedDelegate>(del);
    return [d] { d->Invoke(nullptr); };
}

// Like ActionOf, but the native bytes are turned into a managed object at the moment of the call,
// not when the delegate is wrapped. A null delegate again gives an empty callback.
DownloadResTask::Callback BytesActionOf(MonoObject* del) {
    if (!del) return nullptr;
    auto d = std::make_shared<ManagedDelegate>(del);
    return [d](const DownloadResTask::Bytes& b) {
        // A reference-type argument goes into the array as the object pointer itself; a value type
        // goes in by address, as in LoadingTasks_Start.
        void* args[1] = {BytesOut(b)};
        d->Invoke(args);
    };
}

// A new System.Collections.Generic.List<T> for the element class's assembly-qualified name.
MonoObject* NewList(const std::string& elementType, MonoMethod** add) {
    // The inner pair of brackets is needed because the element name holds a comma of its own:
    // "System.String, mscorlib" gives List`1[[System.String, mscorlib]], one type argument rather
    // than two.
    std::string name = "System.Collections.Generic.List`1[[" + elementType + "]]";
    // List`1 carries no assembly name, so it is looked up in the image passed here, corlib; the
    // element type is found through the assembly in its own name. The call takes a non-const
    // char*, hence data() of a local string.
    MonoType* t = mono_reflection_type_from_name(name.data(), mono_get_corlib());
    if (!t) throw Vantor::Sys::InvalidOperationException("Cannot make " + name);
    MonoClass* k = mono_class_from_mono_type(t);
    MonoObject* list = mono_object_new(ScriptRuntime::Get().Domain(), k);
    // mono_object_new only allocates zeroed memory. This runs the default constructor, without
    // which the list would have no backing array and Add would fail.
    mono_runtime_object_init(list);
    *add = mono_class_get_method_from_name(k, "Add", 1);
    return list;
}

// The item is passed as an object pointer, so this fits lists of reference types only; a value
// type would have to be passed by address. An exception thrown by the managed Add lands in exc and
// is handed to ThrowIfError instead of being lost.
void ListAdd(MonoObject* list, MonoMethod* add, MonoObject* item) {
    void* args[1] = {item};
    MonoObject* exc = nullptr;
    Mono::RuntimeInvoke(add, list, args, &exc, "list add");
    Mono::ThrowIfError(exc);
}
}  // namespace

// ---- LoadingTasks

std::shared_ptr<LoadingTasks> LoadingTasks_New() { return std::make_shared<LoadingTasks>(); }
// Counts the stored entries as they are, including null ones, which Total, Process and the
// stepping in OnFrame skip.
int32_t LoadingTasks_get_Count(LoadingTasks& self) { return static_cast<int32_t>(self.Tasks().size()); }
void LoadingTasks_Add(LoadingTasks& self, MonoObject* task) { self.Add(AdaptArg<Loading::ILoadingTask>(task)); }
// With no onProcess delegate the function stays empty and ReportProcess returns at once, so no
// progress is computed for it.
void LoadingTasks_Start(LoadingTasks& self, MonoObject* callback, MonoObject* onProcess) {
    std::function<void(float)> process;
    if (onProcess) {
        auto d = std::make_shared<ManagedDelegate>(onProcess);
        process = [d](float p) {
            // A float is a value type, so Mono wants its address; p is the lambda's own parameter
            // and lives until Invoke returns.
            void* args[1] = {&p};
            d->Invoke(args);
        };
    }
    self.Start(ActionOf(callback), std::move(process));
}
// Numbered suffixes tell script overloads apart, as these C++ functions have one name each. This
// form runs the set without progress reports.
void LoadingTasks_Start_2(LoadingTasks& self, MonoObject* callback) { self.Start(ActionOf(callback), nullptr); }
void LoadingTasks_Start_3(LoadingTasks& self) { self.Start(); }
float LoadingTasks_get_Total(LoadingTasks& self) { return self.Total(); }
float LoadingTasks_get_Process(LoadingTasks& self) { return self.Process(); }
bool LoadingTasks_get_IsResolved(LoadingTasks& self) { return self.IsResolved(); }
bool LoadingTasks_get_IsDone(LoadingTasks& self) { return self.IsDone(); }
// Null while no step is current: before the first step has started and again once the last one is
// done, because OnFrame drops a finished step before it looks for the next. Script that wants a
// step's bytes has to read them while that step is current.
MonoObject* LoadingTasks_get_Data(LoadingTasks& self) { return BytesOut(self.Data()); }
// Steps the set by hand: 0 means it is still running, -1 that it has ended.
float LoadingTasks_OnFrame(LoadingTasks& self) { return self.OnFrame(); }

// ---- CopyStreamTask

std::shared_ptr<CopyStreamTask> CopyStreamTask_New() { return std::make_shared<CopyStreamTask>(); }
// Precondition: info is not null, since it is dereferenced to reach the constructor that takes a
// record. The same holds for the DownloadResTask forms that take a record.
std::shared_ptr<CopyStreamTask> CopyStreamTask_New_2(std::shared_ptr<ResInfo> info) {
    return std::make_shared<CopyStreamTask>(*info);
}
float CopyStreamTask_get_Total(CopyStreamTask& self) { return self.Total(); }
float CopyStreamTask_get_Process(CopyStreamTask& self) { return self.Process(); }
bool CopyStreamTask_get_IsResolved(CopyStreamTask& self) { return self.IsResolved(); }
bool CopyStreamTask_get_IsDone(CopyStreamTask& self) { return self.IsDone(); }
void CopyStreamTask_Start(CopyStreamTask& self) { self.Start(); }
MonoObject* CopyStreamTask_get_Data(CopyStreamTask& self) { return BytesOut(self.Data()); }

// ---- DownloadResTask

std::shared_ptr<DownloadResTask> DownloadResTask_New(std::optional<std::string> name, std::optional<std::string> resURL,
                                                     std::optional<std::string> clientPath) {
    // Absent strings arrive as empty ones and raise no error here.
    return DownloadResTask::New(Text(name), Text(resURL), Text(clientPath));
}
std::shared_ptr<DownloadResTask> DownloadResTask_New_2(std::optional<std::string> name, std::optional<std::string> resURL,
                                                       std::optional<std::string> clientPath, MonoObject* callback) {
    // A null callback becomes an empty Callback, so this form can also be used without one.
    return DownloadResTask::New(Text(name), Text(resURL), Text(clientPath), BytesActionOf(callback));
}
std::shared_ptr<DownloadResTask> DownloadResTask_New_3(std::shared_ptr<ResInfo> info, std::optional<std::string> resURL,
                                                       std::optional<std::string> clientPath) {
    return DownloadResTask::New(*info, Text(resURL), Text(clientPath));
}
std::shared_ptr<DownloadResTask> DownloadResTask_New_4(std::shared_ptr<ResInfo> info, std::optional<std::string> resURL,
                                                       std::optional<std::string> clientPath, MonoObject* callback) {
    return DownloadResTask::New(*info, Text(resURL), Text(clientPath), BytesActionOf(callback));
}
std::shared_ptr<DownloadResTask> DownloadResTask_New_5(Loading::ResSourceType type, std::shared_ptr<ResInfo> info,
                                                       std::optional<std::string> resURL,
                                                       std::optional<std::string> clientPath, MonoObject* callback) {
    // The one form in which the caller names the source type; the other four leave it out of the
    // call.
    return DownloadResTask::New(type, *info, Text(resURL), Text(clientPath), BytesActionOf(callback));
}
float DownloadResTask_get_Total(DownloadResTask& self) { return self.Total(); }
float DownloadResTask_get_Process(DownloadResTask& self) { return self.Process(); }
bool DownloadResTask_get_IsResolved(DownloadResTask& self) { return self.IsResolved(); }
bool DownloadResTask_get_IsDone(DownloadResTask& self) { return self.IsDone(); }
void DownloadResTask_Start(DownloadResTask& self) { self.Start(); }
MonoObject* DownloadResTask_get_Data(DownloadResTask& self) { return BytesOut(self.Data()); }
bool DownloadResTask_get_Failed(DownloadResTask& self) { return self.Failed(); }

// ---- ResInfo, ResInfoList

std::shared_ptr<ResInfo> ResInfo_New() { return std::make_shared<ResInfo>(); }
// Null or empty text gives a default record, while malformed text throws FormatException out of
// this call, unlike ResInfo::Parse, which logs it and returns nothing.
std::shared_ptr<ResInfo> ResInfo_New_2(std::optional<std::string> json) { return std::make_shared<ResInfo>(json); }
// The native name is a plain string, so script gets "" and not null for a record without a name.
std::optional<std::string> ResInfo_get_name(ResInfo& self) { return self.name; }
// Setting null stores an empty name.
void ResInfo_set_name(ResInfo& self, std::optional<std::string> value) { self.name = Text(value); }
uint32_t ResInfo_get_crc(ResInfo& self) { return self.crc; }
void ResInfo_set_crc(ResInfo& self, uint32_t value) { self.crc = value; }
int64_t ResInfo_get_size(ResInfo& self) { return self.size; }
void ResInfo_set_size(ResInfo& self, int64_t value) { self.size = value; }
int32_t ResInfo_get_time(ResInfo& self) { return self.time; }
void ResInfo_set_time(ResInfo& self, int32_t value) { self.time = value; }
std::optional<std::string> ResInfo_ToString(ResInfo& self) { return self.ToString(); }

std::shared_ptr<ResInfoList> ResInfoList_New() { return std::make_shared<ResInfoList>(); }
std::shared_ptr<ResInfoList> ResInfoList_New_2(std::optional<std::string> json) {
    return std::make_shared<ResInfoList>(json);
}
// Builds a new managed list on each read, holding copies of the records. Adding to that list or
// editing its records in script does not change the native Infos.
MonoObject* ResInfoList_get_Infos(ResInfoList& self) {
    MonoMethod* add = nullptr;
    // The element type needs an assembly-qualified name, and the assembly is the one that holds
    // the bindings; its name is asked of the loaded image, so it is not fixed in this code.
    std::string binding = mono_image_get_name(ScriptRuntime::Get().BindingImage());
    MonoObject* list = NewList("Vantor.Kandu.Res.ResInfo, " + binding, &add);
    // Each wrapper owns its own copy, so it stays valid after the native list changes or is
    // destroyed.
    for (const ResInfo& i : self.Infos) ListAdd(list, add, HostObjects::Wrap(std::make_shared<ResInfo>(i)));
    return list;
}
// GetInfo returns a pointer into the list's vector, so the record is copied before it leaves. No
// match gives null; an absent name searches for "", which finds the first record without a name.
std::shared_ptr<ResInfo> ResInfoList_GetInfo(ResInfoList& self, std::optional<std::string> name) {
    const ResInfo* i = self.GetInfo(Text(name));
    return i ? std::make_shared<ResInfo>(*i) : nullptr;
}
MonoObject* ResInfoList_GetNameList(ResInfoList& self) {
    MonoMethod* add = nullptr;
    MonoObject* list = NewList("System.String, mscorlib", &add);
    // A MonoString begins with the MonoObject header, which is why the cast is valid.
    for (const std::string& n : self.GetNameList()) ListAdd(list, add, reinterpret_cast<MonoObject*>(Mono::NewString(n)));
    return list;
}
std::optional<std::string> ResInfoList_ToString(ResInfoList& self) { return self.ToString(); }

}  // namespace Vantor::Kandu::IL::Bind
