/*
 * Implements the tagged value of the save layer and the gate before a type's builder runs. `kind_`
 * decides which of the pointer or text members is meaningful, so the methods branch on it before
 * touching them.
 */
#include "persist/SaveValue.h"

#include <cstdio>

#include "persist/JsonSaveData.h"

namespace Vantor::Kandu::Persist {

SaveValue SaveValue::Unwrapped() const {
    if (kind_ != Kind::SaveObj) return *this;
    // An adaptor without a script instance falls through and stays the host object it is.
    if (auto* adapted = dynamic_cast<const Core::IAdaptedObject*>(obj_.get())) {
        if (auto inner = adapted->ILInstance()) return SaveValue(std::move(inner));
    }
    return *this;
}

bool SaveValue::SameObject(const SaveValue& other) const noexcept {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::None: return true;
        case Kind::Text: return text_ == other.text_;
        case Kind::SaveObj: return obj_ == other.obj_;
        case Kind::Record: return record_ == other.record_;
        // Two script handles may differ and still refer to one object, so the comparison is left
        // to the script object.
        case Kind::Script: return script_->SameObject(*other.script_);
    }
    return false;
}

std::string SaveValue::TypeName() const {
    switch (kind_) {
        case Kind::None: return "<null>";
        case Kind::Text: return "System.String";
        case Kind::SaveObj: {
            const ISaveObj& o = *obj_;
            return Core::TypeFullName(typeid(o));
        }
        case Kind::Record: return Core::TypeFullName(*recordType_);
        case Kind::Script: return script_->TypeFullName();
    }
    return {};
}

std::string SaveValue::ToString() const {
    switch (kind_) {
        case Kind::None: return "<null>";
        case Kind::Text: return text_;
        case Kind::Script: {
            std::string t = script_->ToText();
            return t.empty() ? script_->TypeFullName() : t;
        }
        default: {
            // For a Record `obj_` is null, so this cast gives null and the address form below is
            // used.
            if (auto* rec = dynamic_cast<const JsonSaveData*>(obj_.get())) return rec->ToString();
            const void* p = kind_ == Kind::SaveObj ? static_cast<const void*>(obj_.get()) : record_.get();
            char buf[32];
            std::snprintf(buf, sizeof buf, "@%p", p);
            return TypeName() + buf;
        }
    }
}

SaveValue SaveType::Build(const std::optional<std::string>& text, bool isCreate) const {
    if (!build_) return {};
    // Missing and empty text are treated alike here; with isCreate the builder receives the text
    // unchanged and must cope with both.
    if ((!text || text->empty()) && !isCreate) return {};
    return build_(text);
}

}  // namespace Vantor::Kandu::Persist
