// Calls into script methods with host values: argument conversion checked against the
// method's parameter types (a wrong type is an ArgumentException, never a bad read),
// managed errors thrown as ScriptException, results converted back.
#pragma once

#include <span>
#include <vector>

#include "script/Mono.h"
#include "script/ScriptValue.h"

namespace Vantor::Kandu::IL {

// What the host knows about a method, decoded once.
struct MethodInfo {
    MonoMethod* method = nullptr;
    MonoClass* owner = nullptr;
    std::string name;
    int paramCount = 0;
    bool isStatic = false;
    std::vector<MonoType*> params;
    std::vector<MonoClass*> paramClasses;
    std::vector<int> paramKinds;  // MONO_TYPE_*
    MonoType* ret = nullptr;
    int retKind = 0;
    // How each argument is passed and the result taken, decided once per method so a
    // call only copies values (an enum parameter takes an Int32, a reference parameter
    // of a value type takes nothing).
    enum class Arg : uint8_t { Bool, I4, I8, R4, R8, U1, Ref, ValueType, None };
    enum class Ret : uint8_t { Void, Bool, I4, I8, R4, R8, U1, String, Other };
    std::vector<Arg> args;
    Ret result = Ret::Other;
};

const MethodInfo& InfoOf(MonoMethod* m);

// A managed value for a parameter or field of class `want` (null `want`: any object).
MonoObject* ToManaged(const ScriptValue& v, MonoClass* want = nullptr);
// A managed value as a host value.
ScriptValue FromManaged(MonoObject* obj);

// Invokes `m` on `self` (null for static methods). Throws ArgumentException on a wrong
// argument count or type, and ScriptException on a script error.
ScriptValue Invoke(const MethodInfo& m, MonoObject* self, std::span<const ScriptValue> args);

// The first method named `name` with `paramCount` parameters on `k` or its bases
// (paramCount < 0: any). With `explicitToo`, an explicit interface implementation
// ("Ns.IFace.name") also counts.
MonoMethod* FindMethod(MonoClass* k, std::string_view name, int paramCount, bool explicitToo = false);
// The full names of the parameter types of `m` ("System.Int32", ...).
std::vector<std::string> ParamTypeNames(MonoMethod* m);

}  // namespace Vantor::Kandu::IL
