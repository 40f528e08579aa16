// The objects that the save layer queues and builds: a text, a host object that gives
// its own text (ISaveObj), a host record written by the JSON object mapper, or a script
// object. And the types that stored text is built into.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "core/ISaveObj.h"
#include "core/ScriptObject.h"
#include "core/TypeName.h"
#include "lite/JsonText.h"

namespace Vantor::Kandu::Persist {

class SaveValue {
public:
    enum class Kind : uint8_t { None, Text, SaveObj, Record, Script };

    SaveValue() = default;
    SaveValue(std::nullptr_t) {}
    SaveValue(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    SaveValue(const char* text) {
        if (text) *this = SaveValue(std::string(text));
    }
    SaveValue(std::optional<std::string> text) {
        if (text) *this = SaveValue(std::move(*text));
    }
    SaveValue(std::shared_ptr<ISaveObj> obj) {
        if (obj) {
            kind_ = Kind::SaveObj;
            obj_ = std::move(obj);
        }
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<ISaveObj, T> && !std::is_same_v<T, ISaveObj>>>
    SaveValue(std::shared_ptr<T> obj) : SaveValue(std::shared_ptr<ISaveObj>(std::move(obj))) {}
    SaveValue(std::shared_ptr<Core::IScriptObject> obj) {
        if (obj) {
            kind_ = Kind::Script;
            script_ = std::move(obj);
        }
    }

    // A host record that the JSON object mapper (nlohmann's to_json) writes when it is saved.
    template <class T>
    static SaveValue Record(std::shared_ptr<T> rec) {
        SaveValue v;
        if (!rec) return v;
        v.kind_ = Kind::Record;
        v.record_ = std::move(rec);
        v.recordType_ = &typeid(T);
        v.recordText_ = [](const void* p) { return nlohmann::json(*static_cast<const T*>(p)).dump(); };
        return v;
    }

    Kind kind() const noexcept { return kind_; }
    bool IsNone() const noexcept { return kind_ == Kind::None; }
    explicit operator bool() const noexcept { return kind_ != Kind::None; }

    const std::string* Text() const noexcept { return kind_ == Kind::Text ? &text_ : nullptr; }
    const std::shared_ptr<ISaveObj>& SaveObj() const noexcept { return obj_; }
    const std::shared_ptr<Core::IScriptObject>& Script() const noexcept { return script_; }
    template <class T>
    std::shared_ptr<T> As() const {
        if (kind_ == Kind::SaveObj) return std::dynamic_pointer_cast<T>(obj_);
        if (kind_ == Kind::Record && *recordType_ == typeid(T)) return std::static_pointer_cast<T>(record_);
        return nullptr;
    }
    // The record's JSON text (Record only).
    std::string RecordText() const { return recordText_ ? recordText_(record_.get()) : std::string(); }

    // A host object that wraps a script object (an adaptor) as that script object.
    SaveValue Unwrapped() const;

    // The very same object (texts compare by value).
    bool SameObject(const SaveValue& other) const noexcept;
    // The object's type as messages name it.
    std::string TypeName() const;
    // The object's text form in messages.
    std::string ToString() const;

private:
    Kind kind_ = Kind::None;
    std::string text_;
    std::shared_ptr<ISaveObj> obj_;
    std::shared_ptr<Core::IScriptObject> script_;
    std::shared_ptr<void> record_;
    const std::type_info* recordType_ = nullptr;
    std::string (*recordText_)(const void*) = nullptr;
};

// A type that stored text is built into (the save layer's createDataObj). A null type builds nothing.
class SaveType {
public:
    // Builds an object from a text (none when there is no stored text).
    using Builder = std::function<SaveValue(const std::optional<std::string>& text)>;

    SaveType() = default;
    SaveType(std::string name, Builder build, bool isSaveObj)
        : name_(std::move(name)), build_(std::move(build)), isSaveObj_(isSaveObj) {}

    // A host type: an ISaveObj with a parameterless constructor gets FromSaveData(text);
    // any other type is read by the JSON object mapper (from_json), a new one when there is no text.
    template <class T>
    static SaveType Of() {
        if constexpr (std::is_base_of_v<ISaveObj, T>) {
            return SaveType(Core::TypeFullName(typeid(T)), [](const std::optional<std::string>& text) {
                auto obj = std::make_shared<T>();
                obj->FromSaveData(text);
                return SaveValue(std::shared_ptr<ISaveObj>(obj));
            }, true);
        } else {
            return SaveType(Core::TypeFullName(typeid(T)), [](const std::optional<std::string>& text) {
                auto obj = std::make_shared<T>();
                if (text && !text->empty()) Vantor::Json::ParseOrThrow(*text).get_to(*obj);
                return SaveValue::Record(obj);
            }, false);
        }
    }

    explicit operator bool() const noexcept { return static_cast<bool>(build_); }
    const std::string& Name() const noexcept { return name_; }
    bool IsSaveObj() const noexcept { return isSaveObj_; }
    // The object built from `text`; an empty text gives none unless isCreate.
    SaveValue Build(const std::optional<std::string>& text, bool isCreate = false) const;

private:
    std::string name_;
    Builder build_;
    bool isSaveObj_ = false;
};

}  // namespace Vantor::Kandu::Persist
