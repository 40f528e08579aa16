// Managed collections that the game's bindings hand to scripts: generic lists of any
// element type and the classes of corlib's generic types.
#pragma once

#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

#include <string>

#include "lite/Exception.h"
#include "script/Marshal.h"
#include "script/ScriptRuntime.h"

namespace Zelk::Tarvo::Game::ScriptLists {

// A class of corlib by its reflection name ("System.Collections.Generic.List`1[[...]]").
inline MonoClass* CorlibGeneric(const std::string& name) {
    MonoType* t = mono_reflection_type_from_name(const_cast<char*>(name.c_str()), mono_get_corlib());
    if (!t) throw Vantor::Sys::InvalidOperationException("Cannot make " + name);
    return mono_class_from_mono_type(t);
}

// The assembly-qualified name of a class of the binding assembly.
inline std::string BindingTypeName(const char* ns, const char* name) {
    MonoClass* k = Vantor::Kandu::IL::ScriptRuntime::Get().BindingClass(ns, name);
    if (!k) throw Vantor::Sys::InvalidOperationException(std::string("The binding class ") + name + " is missing");
    return std::string(ns) + "." + name + ", " + mono_image_get_name(mono_class_get_image(k));
}

// A new List<T> (T by assembly-qualified name) filled with what `item` makes of each
// index; the list is held by a GC handle while its Add calls run.
template <class F>
MonoObject* NewList(const std::string& elementType, size_t count, F&& item) {
    MonoClass* k = CorlibGeneric("System.Collections.Generic.List`1[[" + elementType + "]]");
    Vantor::Kandu::IL::GcHandle list(mono_object_new(Vantor::Kandu::IL::ScriptRuntime::Get().Domain(), k), false);
    mono_runtime_object_init(list.Target());
    MonoMethod* add = mono_class_get_method_from_name(k, "Add", 1);
    for (size_t i = 0; i < count; ++i) {
        void* args[1] = {item(i)};
        MonoObject* exc = nullptr;
        mono_runtime_invoke(add, list.Target(), args, &exc);
        Vantor::Kandu::IL::Mono::ThrowIfError(exc);
    }
    return list.Target();
}

}  // namespace Zelk::Tarvo::Game::ScriptLists
