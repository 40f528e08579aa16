// Script adaptors and wrappers. A script class that declares a host interface is handed
// to host code as that interface's wrapper: a host object that forwards each member to
// the script method of the same name and parameter count, looked up anew on each call.
// A missing method gives the member's default (nothing, none, false, 0; the loading-task
// wrapper its own), except IsEnd and OnFrame, which read the value directly and fail.
// Failures pass to the caller. Host code that needs the script object unwraps the
// wrapper through ILInstance().
//
// The wrappers hold the domain and the script object strongly, and are written against
// IScriptRuntime so that every member can be tested with a fake runtime.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/AsyncActionSet.h"
#include "core/IDialog.h"
#include "core/IGameCom.h"
#include "core/ILoadingTask.h"
#include "core/IOnFrame.h"
#include "core/ISaveObj.h"
#include "core/ISceneOperation.h"
#include "core/ISceneUI.h"
#include "core/ScriptObject.h"
#include "engine/Routine.h"
#include "lite/Log.h"
#include "script/IScriptRuntime.h"

namespace Vantor::Kandu::IL::Adaptor {

using Core::IScriptObject;
using ScriptRef = std::shared_ptr<IScriptObject>;
using RuntimeRef = std::shared_ptr<IScriptRuntime>;

class WrapperBase : public Core::IAdaptedObject {
public:
    WrapperBase() = default;
    WrapperBase(RuntimeRef domain, ScriptRef obj) : appdomain(std::move(domain)), instance(std::move(obj)) {}
    ScriptRef ILInstance() const override { return instance; }

    RuntimeRef appdomain;
    ScriptRef instance;

protected:
    // Looks the method up and invokes it; none (and `found` false) when there is none.
    // A wrapper without a script object fails with NullReferenceException.
    ScriptValue Forward(std::string_view name, std::initializer_list<ScriptValue> args, bool* found = nullptr) const;
    // A value the host reads directly: a missing method or a none result is a
    // NullReferenceException, another type an InvalidCastException.
    float ReadFloat(std::string_view name) const;
    bool ReadBool(std::string_view name) const;
};

// Reference results: none stays none; a value of another type is an InvalidCastException.
std::optional<std::string> AsText(const ScriptValue& v);
Bytes AsBytes(const ScriptValue& v);

class IEnumeratorWrapper : public WrapperBase, public Engine::IEnumerator {
public:
    using WrapperBase::WrapperBase;
    // "MoveNext"/0, converted to a boolean (missing: false).
    bool MoveNext() override;
    // "get_Current"/0 as what the routine waits for: none or an unknown value is the next
    // frame, an Engine.WaitForSeconds a span, a host async operation that operation,
    // a script iterator a nested routine.
    Engine::YieldInstruction Current() const override;
    // The untyped current value, passed through.
    ScriptValue CurrentValue() const { return Forward("get_Current", {}); }
    void Reset() { Forward("Reset", {}); }
    void Dispose() { Forward("Dispose", {}); }
};

class IOnFrameWrapper : public WrapperBase, public Core::IOnFrame {
public:
    using WrapperBase::WrapperBase;
    float OnFrame() override { return ReadFloat("OnFrame"); }
};

class ISaveObjWrapper : public WrapperBase, public Persist::ISaveObj {
public:
    using WrapperBase::WrapperBase;
    void FromSaveData(const std::optional<std::string>& str) override;
    std::optional<std::string> ToSaveData() override { return AsText(Forward("ToSaveData", {})); }
};

class IGameComWrapper : public WrapperBase, public Entity::IGameCom {
public:
    using WrapperBase::WrapperBase;
    void OnInit(const std::shared_ptr<Entity::GameEntity>& entity) override;
    void OnDestroy() override { Forward("OnDestroy", {}); }
};

// Records from a thread where scripts may not run are handed to the main thread.
class ILogAppenderWrapper : public WrapperBase, public Vantor::Sys::ILogAppender {
public:
    using WrapperBase::WrapperBase;
    void Record(Vantor::Sys::LogType type, std::string_view msg, const Vantor::Sys::Exception* ex) override;
};

class ISceneUIWrapper : public WrapperBase, public SceneUI::ISceneUI {
public:
    using WrapperBase::WrapperBase;
    void OnInit(const std::shared_ptr<Pirel::UIComponent>& view) override;
    void OnDestroy() override { Forward("OnDestroy", {}); }
};

class ISceneOperationWrapper : public WrapperBase, public SceneUI::ISceneOperation {
public:
    using WrapperBase::WrapperBase;
};

class IDialogWrapper : public WrapperBase, public UI::IDialog {
public:
    using WrapperBase::WrapperBase;
    void OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) override;
    void OnDestroy() override { Forward("OnDestroy", {}); }
};

class IAsyncActionWrapper : public WrapperBase, public Core::IAsyncAction {
public:
    IAsyncActionWrapper(RuntimeRef domain, ScriptRef obj) : WrapperBase(std::move(domain), std::move(obj)) {}
    void Start() override { Forward("Start", {}); }
    bool IsEnd() override { return ReadBool("IsEnd"); }
};

// A minimal non-generic list, as host code would use a script list.
class IList {
public:
    virtual ~IList() = default;
    virtual ScriptValue Get(int32_t index) = 0;
    virtual void Set(int32_t index, const ScriptValue& value) = 0;
    virtual int32_t Count() = 0;
    virtual bool IsFixedSize() = 0;
    virtual bool IsReadOnly() = 0;
    virtual bool IsSynchronized() = 0;
    virtual ScriptValue SyncRoot() = 0;
    virtual int32_t Add(const ScriptValue& value) = 0;
    virtual void Clear() = 0;
    virtual bool Contains(const ScriptValue& value) = 0;
    virtual void CopyTo(const ScriptValue& array, int32_t index) = 0;
    virtual ScriptValue GetEnumerator() = 0;
    virtual int32_t IndexOf(const ScriptValue& value) = 0;
    virtual void Insert(int32_t index, const ScriptValue& value) = 0;
    virtual void Remove(const ScriptValue& value) = 0;
    virtual void RemoveAt(int32_t index) = 0;
};

class IListWrapper : public WrapperBase, public IList {
public:
    using WrapperBase::WrapperBase;
    ScriptValue Get(int32_t index) override { return Forward("get_Item", {index}); }
    void Set(int32_t index, const ScriptValue& value) override { Forward("set_Item", {index, value}); }
    int32_t Count() override { return ToInt32(Forward("get_Count", {})); }
    bool IsFixedSize() override { return ToBoolean(Forward("get_IsFixedSize", {})); }
    bool IsReadOnly() override { return ToBoolean(Forward("get_IsReadOnly", {})); }
    bool IsSynchronized() override { return ToBoolean(Forward("get_IsSynchronized", {})); }
    ScriptValue SyncRoot() override { return Forward("get_SyncRoot", {}); }
    int32_t Add(const ScriptValue& value) override { return ToInt32(Forward("Add", {value})); }
    void Clear() override { Forward("Clear", {}); }
    bool Contains(const ScriptValue& value) override { return ToBoolean(Forward("Contains", {value})); }
    void CopyTo(const ScriptValue& array, int32_t index) override { Forward("CopyTo", {array, index}); }
    // The result when it is an iterator, else none.
    ScriptValue GetEnumerator() override;
    int32_t IndexOf(const ScriptValue& value) override { return ToInt32(Forward("IndexOf", {value})); }
    void Insert(int32_t index, const ScriptValue& value) override { Forward("Insert", {index, value}); }
    void Remove(const ScriptValue& value) override { Forward("Remove", {value}); }
    void RemoveAt(int32_t index) override { Forward("RemoveAt", {index}); }
};

}  // namespace Vantor::Kandu::IL::Adaptor

namespace Vantor::Kandu::Loading {

// Answers its own defaults for members the script lacks: Total 100, Process 0, not
// resolved, not done, no data, Message and Tip "".
class ILoadingTaskWrapper : public IL::Adaptor::WrapperBase, public ILoadingTask {
public:
    ILoadingTaskWrapper(IL::Adaptor::RuntimeRef domain, IL::Adaptor::ScriptRef obj)
        : WrapperBase(std::move(domain), std::move(obj)) {}
    float Total() override;
    float Process() override;
    bool IsResolved() override;
    bool IsDone() override;
    void Start() override { Forward("Start", {}); }
    std::shared_ptr<const std::vector<uint8_t>> Data() override;
    std::optional<std::string> Message();
    std::optional<std::string> Tip();

private:
    float FloatOr(std::string_view name, float dflt);
    bool BoolOr(std::string_view name, bool dflt);
    std::optional<std::string> TextOr(std::string_view name);
};

}  // namespace Vantor::Kandu::Loading

namespace Vantor::Kandu::IL::Adaptor {

// The seven value types of the data handler's Modify, in slot order.
inline const char* const kModifyTypes[7] = {"System.Int32", "System.Int64", "System.Single", "System.Double",
                                            "System.String", "System.Boolean", "System.Byte"};

// Forwards to a host handler, or to a script object's Create/Remove/Modify. The host
// IDataHandler interface is a template parameter until the foundation library declares
// it (its members: Create, Remove and the seven Modify overloads).
template <class Handler>
class IDataHandlertWrapper : public WrapperBase, public Handler {
public:
    IDataHandlertWrapper(RuntimeRef domain, ScriptRef obj) : WrapperBase(std::move(domain), std::move(obj)) {
        funParams.assign(4, "System.String");
    }
    // A script object becomes the target (with `domain`); a host Handler is forwarded to.
    IDataHandlertWrapper(RuntimeRef domain, const std::shared_ptr<void>& any, const std::type_info& type) {
        if (type == typeid(IScriptObject)) {
            instance = std::static_pointer_cast<IScriptObject>(any);
            appdomain = std::move(domain);
            funParams.assign(4, "System.String");
        } else if (type == typeid(Handler)) {
            obj = std::static_pointer_cast<Handler>(any);
        }
    }
    void Create(const std::string& className, const std::string& id) override {
        if (obj) return obj->Create(className, id);
        if (instance) Forward("Create", {className, id});
    }
    void Remove(const std::string& className, const std::string& id) override {
        if (obj) return obj->Remove(className, id);
        if (instance) Forward("Remove", {className, id});
    }
#define VANTOR_MODIFY(T, I)                                                                                    \
    void Modify(const std::string& c, const std::string& i, const std::string& p, T value) override {          \
        if (obj) return obj->Modify(c, i, p, value);                                                           \
        ModifyScript(c, i, p, I, ScriptValue(value));                                                          \
    }
    VANTOR_MODIFY(int32_t, 0)
    VANTOR_MODIFY(int64_t, 1)
    VANTOR_MODIFY(float, 2)
    VANTOR_MODIFY(double, 3)
    VANTOR_MODIFY(const std::string&, 4)
    VANTOR_MODIFY(bool, 5)
    VANTOR_MODIFY(uint8_t, 6)
#undef VANTOR_MODIFY

    std::shared_ptr<Handler> obj;
    std::vector<std::string> funParams;

private:
    void ModifyScript(const std::string& c, const std::string& i, const std::string& p, int type, ScriptValue value) {
        if (!instance || funParams.size() < 4) return;
        funParams[3] = kModifyTypes[type];
        auto m = appdomain->FindMethodByTypes(*instance, "Modify", funParams);
        if (!m) return;
        ScriptValue args[4] = {c, i, p, std::move(value)};
        appdomain->Invoke(m, *instance, args);
    }
};

// A script subclass of the sync-log parser: Modify overloads dispatch through a table
// built once from the script class's methods ("Modify_" + the fourth parameter's type
// name); a missing entry is a KeyNotFoundException.
template <class Parser>
class SyncDataParserWrapper : public Parser, public WrapperBase {
public:
    SyncDataParserWrapper(RuntimeRef domain, ScriptRef o) : WrapperBase(std::move(domain), std::move(o)) {
        if (!instance) return;
        for (auto& d : appdomain->ListMethods(*instance)) {
            if (d.name != "Modify" || d.paramTypes.size() <= 3) continue;
            const std::string& t = d.paramTypes[3];
            size_t dot = t.rfind('.');
            methods["Modify_" + (dot == std::string::npos ? t : t.substr(dot + 1))] = d.method;
        }
    }
    void StartBatch() override { Forward("StartBatch", {}); }
    void EndBatch(int32_t count) override { Forward("EndBatch", {count}); }
    void Create(const std::string& className, const std::string& id) override { Forward("Create", {className, id}); }
    void Remove(const std::string& className, const std::string& id) override { Forward("Remove", {className, id}); }
#define VANTOR_PARSE(T, N)                                                                                     \
    void Modify(const std::string& c, const std::string& i, const std::string& p, T value) override {          \
        Call("Modify_" N, c, i, p, ScriptValue(value));                                                        \
    }
    VANTOR_PARSE(int32_t, "Int32")
    VANTOR_PARSE(int64_t, "Int64")
    VANTOR_PARSE(float, "Single")
    VANTOR_PARSE(double, "Double")
    VANTOR_PARSE(const std::string&, "String")
    VANTOR_PARSE(bool, "Boolean")
    VANTOR_PARSE(uint8_t, "Byte")
#undef VANTOR_PARSE

    std::map<std::string, IScriptRuntime::Method> methods;

private:
    void Call(const std::string& key, const std::string& c, const std::string& i, const std::string& p, ScriptValue v) {
        auto it = methods.find(key);
        if (it == methods.end()) throw Vantor::Sys::KeyNotFoundException("The given key '" + key + "' was not present in the dictionary.");
        ScriptValue args[4] = {c, i, p, std::move(v)};
        appdomain->Invoke(it->second, *instance, args);
    }
};

// One adaptor: the host type it adapts (the C# full name of the interface), its wrapper
// and how to make one.
struct AdaptorInfo {
    std::string hostType;
    std::string wrapperType;
    const std::type_info* cppType = nullptr;
    std::function<std::shared_ptr<void>(RuntimeRef, ScriptRef)> create;
};

// The ten adaptors that the script host registers, in order (idempotent).
void RegisterHostAdaptors();
const std::vector<AdaptorInfo>& Registered();
const AdaptorInfo* Find(const std::type_info& cppType);

template <class T>
std::shared_ptr<T> MakeWrapper(RuntimeRef domain, ScriptRef obj) {
    const AdaptorInfo* a = Find(typeid(T));
    if (!a) return nullptr;
    return std::static_pointer_cast<T>(a->create(std::move(domain), std::move(obj)));
}

}  // namespace Vantor::Kandu::IL::Adaptor
