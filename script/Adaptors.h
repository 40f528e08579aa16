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
#include "lite/SyncData.h"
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

// Forwards to a host handler, or to a script object's Create/Remove/Modify. A null
// class name reaches the script as null.
class IDataHandlertWrapper : public WrapperBase, public Vantor::Data::IDataHandler {
public:
    using ClassName = Vantor::Data::ClassName;

    // The adaptor's form: forwards to the script object.
    IDataHandlertWrapper(RuntimeRef domain, ScriptRef obj);
    // The one-object form: a script object (living in `domain`) becomes the target, a host
    // handler (a HostValue made with Host<Vantor::Data::IDataHandler>) is forwarded to;
    // anything else leaves the wrapper without a target, so every member does nothing.
    static std::shared_ptr<IDataHandlertWrapper> OfObject(RuntimeRef domain, const ScriptValue& any);
    // Forwards every member to a host handler.
    explicit IDataHandlertWrapper(std::shared_ptr<Vantor::Data::IDataHandler> handler) : obj(std::move(handler)) {}
    // No target: every member does nothing.
    IDataHandlertWrapper() = default;

    using Vantor::Data::IDataHandler::Modify;
    void Create(ClassName className, std::string_view id) override;
    void Remove(ClassName className, std::string_view id) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, int32_t value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, int64_t value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, float value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, double value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, std::string_view value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, bool value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, uint8_t value) override;

    std::shared_ptr<Vantor::Data::IDataHandler> obj;
    // The parameter types "Modify" is looked up by; entry 3 is rewritten by each call.
    std::vector<std::string> funParams;

private:
    // Invokes the script's Modify whose fourth parameter is kModifyTypes[type], if any.
    void ModifyScript(ClassName c, std::string_view i, std::string_view p, int type, ScriptValue value);
};

// A script subclass of the sync-log parser: Modify overloads dispatch through a table
// built once from the script class's methods ("Modify_" + the fourth parameter's type
// name); a missing entry is a KeyNotFoundException.
class SyncDataParserWrapper : public Vantor::Data::Sync::SyncDataParser, public WrapperBase {
public:
    using ClassName = Vantor::Data::ClassName;

    SyncDataParserWrapper() = default;
    SyncDataParserWrapper(RuntimeRef domain, ScriptRef o);

    void StartBatch() override { Forward("StartBatch", {}); }
    void EndBatch(int32_t count) override { Forward("EndBatch", {count}); }
    using Vantor::Data::Sync::SyncDataParser::Modify;
    void Create(ClassName className, std::string_view id) override;
    void Remove(ClassName className, std::string_view id) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, int32_t value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, int64_t value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, float value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, double value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, std::string_view value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, bool value) override;
    void Modify(ClassName c, std::string_view i, std::string_view p, uint8_t value) override;

    std::map<std::string, IScriptRuntime::Method> methods;

private:
    void Call(const std::string& key, ClassName c, std::string_view i, std::string_view p, ScriptValue v);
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
// The adaptors the host does not register, for whoever needs them: the data handler
// (its wrapper made in the script-object form), the list and the sync-log parser.
AdaptorInfo IDataHandlerAdaptor();
AdaptorInfo IListAdaptor();
AdaptorInfo SyncDataParserAdaptor();
// Adds one more adaptor; a second one for the same host type is ignored.
void RegisterAdaptor(AdaptorInfo adaptor);
const std::vector<AdaptorInfo>& Registered();
const AdaptorInfo* Find(const std::type_info& cppType);

template <class T>
std::shared_ptr<T> MakeWrapper(RuntimeRef domain, ScriptRef obj) {
    const AdaptorInfo* a = Find(typeid(T));
    if (!a) return nullptr;
    return std::static_pointer_cast<T>(a->create(std::move(domain), std::move(obj)));
}

}  // namespace Vantor::Kandu::IL::Adaptor
