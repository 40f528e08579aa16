// Host-side views of objects that scripts pass to host members: a host proxy gives its
// host object; a script object whose class implements the host interface gives that
// interface's wrapper (through the registered adaptor).
#pragma once

#include <memory>
#include <typeinfo>

#include "script/Mono.h"

namespace Vantor::Kandu::IL {

// Null for null. A script object of another kind, or a disposed or destroyed host object,
// is an error (InvalidCastException, NullReferenceException). A script object has one
// wrapper per adapted type while host code holds it: handing the same object over again
// gives the same wrapper.
std::shared_ptr<void> AdaptRaw(MonoObject* obj, const std::type_info& type);
template <class T>
std::shared_ptr<T> AdaptArg(MonoObject* obj) {
    return std::static_pointer_cast<T>(AdaptRaw(obj, typeid(T)));
}
// Wrappers held by host code now (tests).
size_t LiveWrapperCount();
// Whether the object is a script object (its class comes from a script assembly).
bool IsScriptObject(MonoObject* obj);

// A managed delegate held by host code (strongly); calling it runs the script on the calling thread.
class ManagedDelegate {
public:
    explicit ManagedDelegate(MonoObject* del);
    // Invokes with prepared argument pointers; script errors arrive as ScriptException.
    MonoObject* Invoke(void** args) const;
    MonoObject* Target() const { return handle_ ? handle_->Target() : nullptr; }

private:
    std::shared_ptr<GcHandle> handle_;
};

}  // namespace Vantor::Kandu::IL
