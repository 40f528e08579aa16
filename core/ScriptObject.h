// How host services see a script object without knowing the script runtime: an
// identity, its type name and text form, and the means to call its OnFrame(). The
// script layer implements these; core code (the scheduler, later the save bus and
// the dialog managers) takes them so that it works with or without scripts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Vantor::Kandu::Core {

class IScriptObject {
public:
    virtual ~IScriptObject() = default;
    // Stable for the object's life; equal objects have equal hashes (collisions are possible).
    virtual size_t IdentityHash() const noexcept = 0;
    // The very same script object (never by the script's own Equals or GetHashCode).
    virtual bool SameObject(const IScriptObject& other) const noexcept = 0;
    // False once a weakly held object has been collected.
    virtual bool IsAlive() const noexcept = 0;
    // A reference to the same object that does not keep it alive.
    virtual std::shared_ptr<IScriptObject> Weak() const = 0;
    // The script type's full name ("" when the object is gone).
    virtual std::string TypeFullName() const = 0;
    // The object's own text form (its script ToString(), "" when it has none).
    virtual std::string ToText() const = 0;
    // The script method "OnFrame" without parameters on the object's type or its script
    // base types, bound to this reference; empty when there is none. A throw inside the
    // script arrives as a Vantor::Sys::Exception.
    virtual std::function<float()> BindOnFrame() const = 0;
};

// A host object that stands for a script object (a script wrapper): ILInstance is the
// script object it wraps. Host code that needs the script object itself unwraps it.
class IAdaptedObject {
public:
    virtual ~IAdaptedObject() = default;
    virtual std::shared_ptr<IScriptObject> ILInstance() const = 0;
};

}  // namespace Vantor::Kandu::Core
