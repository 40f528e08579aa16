// What the adaptor wrappers need of the script runtime, as a seam: the real runtime
// (MonoScriptRuntime) and the tests' fake implement it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScriptObject.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {

class IScriptRuntime {
public:
    using Method = const void*;  // null: none
    struct MethodDesc {
        Method method = nullptr;
        std::string name;
        std::vector<std::string> paramTypes;  // full names ("System.Int32")
    };
    virtual ~IScriptRuntime() = default;
    // By name and parameter count on the object's class, then its script base classes.
    virtual Method FindMethod(const Core::IScriptObject& obj, std::string_view name, int paramCount) = 0;
    // By name and the exact list of parameter types.
    virtual Method FindMethodByTypes(const Core::IScriptObject& obj, std::string_view name,
                                     std::span<const std::string> paramTypes) = 0;
    // The methods of the object's class, in the runtime's order.
    virtual std::vector<MethodDesc> ListMethods(const Core::IScriptObject& obj) = 0;
    // Invokes `m` (a null `m` invokes nothing and gives none); failures pass to the caller.
    virtual ScriptValue Invoke(Method m, const Core::IScriptObject& obj, std::span<const ScriptValue> args) = 0;
    // Script code may run on the calling thread.
    virtual bool OnMainThread() const = 0;
};

// The embedded runtime behind the seam.
std::shared_ptr<IScriptRuntime> MonoScriptRuntime();

}  // namespace Vantor::Kandu::IL
