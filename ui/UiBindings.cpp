// The C++ side of the bound ui/ members.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include "UiBindingsGen.h"
#include "script/Mono.h"

namespace Vantor::Kandu::IL::Bind {

using Vantor::Kandu::I18n::I18nManager;

namespace {
std::vector<std::string> Texts(MonoObject* array) {
    std::vector<std::string> out;
    if (!array) return out;
    auto* a = reinterpret_cast<MonoArray*>(array);
    const uintptr_t n = mono_array_length(a);
    out.reserve(n);
    for (uintptr_t i = 0; i < n; ++i) out.push_back(Mono::ToString(mono_array_get(a, MonoString*, i)));
    return out;
}
}  // namespace

std::shared_ptr<I18nManager> I18nManager_New(std::optional<std::string> lang,
                                             std::shared_ptr<Vantor::Data::CSVData> csv,
                                             std::shared_ptr<Vantor::Kandu::Res::ResManager> res) {
    return std::make_shared<I18nManager>(lang.value_or(""), *csv, std::move(res));
}
std::optional<std::string> I18nManager_get_Lang(I18nManager& self) { return self.Lang(); }
std::optional<std::string> I18nManager_GetString(I18nManager& self, std::optional<std::string> key) {
    return self.GetString(key);
}
std::optional<std::string> I18nManager_GetFormatString(I18nManager& self, std::optional<std::string> key) {
    return self.GetFormatString(key);
}
std::optional<std::string> I18nManager_GetStringWith(I18nManager& self, std::optional<std::string> key,
                                                     MonoObject* values) {
    auto texts = Texts(values);
    return self.GetString(key, texts);
}
std::optional<std::string> I18nManager_GetFormatStringWith(I18nManager& self, std::optional<std::string> key,
                                                           MonoObject* values) {
    auto texts = Texts(values);
    return self.GetFormatString(key, texts);
}
MonoObject* I18nManager_LangPairs(I18nManager& self) {
    const auto& langs = self.AllLangs();
    MonoArray* a = mono_array_new(mono_domain_get(), mono_get_string_class(), langs.size() * 2);
    for (size_t i = 0; i < langs.size(); ++i) {
        mono_array_setref(a, 2 * i, Mono::NewString(langs[i].first));
        mono_array_setref(a, 2 * i + 1, Mono::NewString(langs[i].second));
    }
    return reinterpret_cast<MonoObject*>(a);
}

}  // namespace Vantor::Kandu::IL::Bind
