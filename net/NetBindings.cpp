// The C++ side of the bound game-server members (net/bind/*.bind).
#include "NetBindingsGen.h"

#include "script/BindSupport.h"
#include "script/Marshal.h"
#include "script/ScriptDelegates.h"

namespace Vantor::Kandu::IL::Bind {

using Net::GameServer;

namespace {
// Null and empty text become the same here, for parameters that have no null form.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// The answer callback: called with the decoded answer (null on failure).
GameServer::Callback AnswerOf(MonoObject* del) {
    // A null delegate becomes an empty Callback instead of a wrapper with nothing to call.
    if (!del) return nullptr;
    // Copies of the callback share this one key, and the closure posted to the main thread holds
    // it too, so the key lives until the last of them is gone.
    auto key = std::make_shared<const ScriptDelegateKey>(del);
    return [key](std::optional<std::string> answer) {
        // The inner closure owns both the key and the answer, since it may run after the outer
        // call has returned.
        auto call = [key, answer = std::move(answer)] {
            void* args[1] = {Mono::ToMonoString(answer)};
            key->Call(args);
        };
        // The managed text is made on the thread that calls the script.
        if (detail::OnMainThread()) call();
        else detail::CallOnMainThread(key, std::move(call));
    };
}

// A managed value as a JSON value of the request: numbers, booleans, texts, integer and
// text arrays as themselves, any other value as its text form.
Utils::JsonValue JsonOf(MonoObject* obj) {
    // A managed null has no class to ask for, so it must be handled before the lookup below.
    if (!obj) return nullptr;
    MonoClass* k = mono_object_get_class(obj);
    // Only one-dimensional arrays whose element class is exactly int or string are copied element
    // by element. Any other array, such as a float[] or an int[,], goes on to FromManaged.
    if (mono_class_get_rank(k) == 1) {
        auto* a = reinterpret_cast<MonoArray*>(obj);
        MonoClass* e = mono_class_get_element_class(k);
        size_t n = mono_array_length(a);
        if (e == mono_get_int32_class()) {
            std::vector<int32_t> v(n);
            for (size_t i = 0; i < n; ++i) v[i] = mono_array_get(a, int32_t, i);
            return v;
        }
        if (e == mono_get_string_class()) {
            std::vector<std::string> v(n);
            for (size_t i = 0; i < n; ++i) {
                auto* s = mono_array_get(a, MonoString*, i);
                // A null element stays an empty string, so the later elements keep their
                // positions.
                if (s) v[i] = Mono::ToString(s);
            }
            return v;
        }
    }
    ScriptValue v = FromManaged(obj);
    return std::visit(
        [&](const auto& x) -> Utils::JsonValue {
            using T = std::decay_t<decltype(x)>;
            // The branch is chosen at compile time for each alternative of ScriptValue; a type not
            // listed here is sent as the text of the original object, not of the converted value.
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                          std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, uint8_t> ||
                          std::is_same_v<T, std::string>) {
                return Utils::JsonValue(x);
            } else {
                return Utils::JsonValue(Utils::JsonValue::Other{BindSupport::ObjectText(obj)});
            }
        },
        v);
}

// Five slots, matching the five key and value pairs that the Request and SendLog calls below pass
// on.
struct Pairs {
    GameServer::Key k[5];
    Utils::JsonValue v[5];
};
// Keys and values are read independently, so the arrays may be null or differ in length: two keys
// with three values fill k[0] to k[1] and v[0] to v[2]. Slots without an entry, and null keys,
// keep their default, and entries after the fifth are ignored.
Pairs PairsOf(MonoObject* keys, MonoObject* values) {
    Pairs p;
    auto* ka = reinterpret_cast<MonoArray*>(keys);
    auto* va = reinterpret_cast<MonoArray*>(values);
    size_t kn = ka ? mono_array_length(ka) : 0, vn = va ? mono_array_length(va) : 0;
    for (size_t i = 0; i < 5; ++i) {
        if (i < kn) {
            auto* s = mono_array_get(ka, MonoString*, i);
            if (s) p.k[i] = Mono::ToString(s);
        }
        if (i < vn) p.v[i] = JsonOf(mono_array_get(va, MonoObject*, i));
    }
    return p;
}
}  // namespace

std::shared_ptr<GameServer> GameServer_New(std::optional<std::string> address, std::optional<std::string> serverKey,
                                           std::optional<std::string> ucid, int32_t runs) {
    return std::make_shared<GameServer>(Text(address), Text(serverKey), Text(ucid), runs);
}
std::optional<std::string> GameServer_get_Address(GameServer& self) { return self.Address(); }
std::optional<std::string> GameServer_get_UCID(GameServer& self) { return self.UCID(); }
int32_t GameServer_get_Runs(GameServer& self) { return self.Runs(); }
std::optional<std::string> GameServer_get_User(GameServer& self) { return self.User; }
void GameServer_set_User(GameServer& self, std::optional<std::string> value) { self.User = std::move(value); }
void GameServer_Request(GameServer& self, std::optional<std::string> act, std::optional<std::string> data,
                        MonoObject* callback) {
    // An absent text stays nullopt, distinct from an empty one. The view borrows from `data`,
    // which lives only until this function returns.
    std::optional<std::string_view> d;
    if (data) d = *data;
    self.Request(Text(act), d, AnswerOf(callback));
}
void GameServer_RequestPairs(GameServer& self, std::optional<std::string> act, MonoObject* callback, MonoObject* keys,
                             MonoObject* values) {
    Pairs p = PairsOf(keys, values);
    // The ten arguments are passed however few were filled; unused ones are a default key with a
    // default value.
    self.Request(Text(act), AnswerOf(callback), p.k[0], p.v[0], p.k[1], p.v[1], p.k[2], p.v[2], p.k[3], p.v[3], p.k[4],
                 p.v[4]);
}
void GameServer_SendLogPairs(GameServer& self, std::optional<std::string> type, MonoObject* keys, MonoObject* values) {
    Pairs p = PairsOf(keys, values);
    self.SendLog(Text(type), p.k[0], p.v[0], p.k[1], p.v[1], p.k[2], p.v[2], p.k[3], p.v[3], p.k[4], p.v[4]);
}

}  // namespace Vantor::Kandu::IL::Bind

namespace Vantor::Kandu::IL::Bind {
std::optional<std::string> ClientUtils_ClientDataPath(std::optional<std::string> filename) {
    return Utils::ClientUtils::ClientDataPath(filename.value_or(std::string()));
}
}  // namespace Vantor::Kandu::IL::Bind
