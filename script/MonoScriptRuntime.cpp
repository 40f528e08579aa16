// The embedded runtime behind the adaptors' seam.
#include "script/IScriptRuntime.h"
#include "script/Marshal.h"
#include "script/MonoObjectRef.h"
#include "script/ScriptRuntime.h"

namespace Vantor::Kandu::IL {

namespace {

// Offers script objects to callers that know no Mono types: methods travel as opaque pointers
// obtained from the lookups and handed back to Invoke. It has no state of its own; each call
// resolves the object's handle anew.
class MonoRuntimeSeam final : public IScriptRuntime {
public:
    Method FindMethod(const Core::IScriptObject& obj, std::string_view name, int paramCount) override {
        MonoObject* o = TargetOf(&obj);
        if (!o) return nullptr;
        ScriptRuntime& rt = ScriptRuntime::Get();
        MonoClass* k = mono_object_get_class(o);
        std::string n(name);
        // A host-side managed type (Engine.WaitForSeconds): its own members.
        if (!rt.IsScriptClass(k)) return IL::FindMethod(k, name, paramCount, false);
        // Plain names are tried on the whole chain of script classes before any explicit
        // implementation, so a public method of a base class wins over an explicit one in a
        // derived class.
        for (MonoClass* c = k; c && rt.IsScriptClass(c); c = mono_class_get_parent(c)) {
            if (MonoMethod* m = mono_class_get_method_from_name(c, n.c_str(), paramCount)) return m;
        }
        // Explicit interface implementations ("System.Collections.IEnumerator.get_Current").
        for (MonoClass* c = k; c && rt.IsScriptClass(c); c = mono_class_get_parent(c)) {
            void* iter = nullptr;
            while (MonoMethod* m = mono_class_get_methods(c, &iter)) {
                std::string_view mn = mono_method_get_name(m);
                // The name must follow a dot that has something before it. "get_Current" matches
                // "System.Collections.IEnumerator.get_Current", while "ctor" does not match
                // ".ctor", as 5 > 4 + 1 is false.
                if (mn.size() > name.size() + 1 && mn.substr(mn.size() - name.size()) == name &&
                    mn[mn.size() - name.size() - 1] == '.' && InfoOf(m).paramCount == paramCount)
                    return m;
            }
        }
        return nullptr;
    }

    // Tells overloads apart by the full names of their parameter types, which must agree in
    // number, order and spelling. The search goes from the most derived class up and ends at the
    // first class that is not a script class.
    Method FindMethodByTypes(const Core::IScriptObject& obj, std::string_view name,
                             std::span<const std::string> types) override {
        MonoObject* o = TargetOf(&obj);
        if (!o) return nullptr;
        ScriptRuntime& rt = ScriptRuntime::Get();
        for (MonoClass* c = mono_object_get_class(o); c && rt.IsScriptClass(c); c = mono_class_get_parent(c)) {
            void* iter = nullptr;
            while (MonoMethod* m = mono_class_get_methods(c, &iter)) {
                if (name != mono_method_get_name(m)) continue;
                auto pt = ParamTypeNames(m);
                if (pt.size() == types.size() && std::equal(pt.begin(), pt.end(), types.begin())) return m;
            }
        }
        return nullptr;
    }

    std::vector<MethodDesc> ListMethods(const Core::IScriptObject& obj) override {
        std::vector<MethodDesc> out;
        MonoObject* o = TargetOf(&obj);
        if (!o) return out;
        void* iter = nullptr;
        // Lists the methods of the object's own class; inherited ones are not included.
        while (MonoMethod* m = mono_class_get_methods(mono_object_get_class(o), &iter))
            out.push_back(MethodDesc{m, mono_method_get_name(m), ParamTypeNames(m)});
        return out;
    }

    ScriptValue Invoke(Method m, const Core::IScriptObject& obj, std::span<const ScriptValue> args) override {
        // A null method, as a failed lookup returns, gives an empty value even when the object is
        // gone.
        if (!m) return std::monostate{};
        MonoObject* o = TargetOf(&obj);
        if (!o) throw Vantor::Sys::NullReferenceException("The script object is gone");
        return IL::Invoke(InfoOf(static_cast<MonoMethod*>(const_cast<void*>(m))), o, args);
    }

    bool OnMainThread() const override { return ScriptRuntime::OnMainThread(); }
};

}  // namespace

std::shared_ptr<IScriptRuntime> MonoScriptRuntime() {
    // Created on the first call and shared by all callers afterwards.
    static std::shared_ptr<IScriptRuntime> rt = std::make_shared<MonoRuntimeSeam>();
    return rt;
}

}  // namespace Vantor::Kandu::IL
