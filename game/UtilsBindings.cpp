// The C++ side of the bound game utilities (game/bind/GameUtils.bind, FPSCom.bind).
#include "GameBindingsGen.h"

#include "script/ScriptValue.h"
#include "script/Mono.h"

namespace Vantor::Kandu::IL::Bind {

using Zelk::Tarvo::Utils::GameUtils;

namespace {

// A script's string[]; null entries read as empty texts.
std::optional<std::vector<std::string>> Strings(MonoObject* o) {
    // Null stays apart from an empty array: the caller gets nullopt and decides what it means.
    if (!o) return std::nullopt;
    MonoClass* k = mono_object_get_class(o);
    // The cast below checks nothing, so the rank and element class are tested first: an int[] or a
    // string[,] throws here instead of being read as string references.
    if (mono_class_get_rank(k) != 1 || mono_class_get_element_class(k) != mono_get_string_class())
        throw InvalidCastException("Expected an array of System.String, got " + Mono::ClassFullName(k));
    auto* a = reinterpret_cast<MonoArray*>(o);
    std::vector<std::string> out(mono_array_length(a));
    // The vector already has its full size, so a skipped entry keeps its place: {"a", null, "b"}
    // gives "a", "", "b".
    for (size_t i = 0; i < out.size(); ++i)
        if (auto* s = mono_array_get(a, MonoString*, i)) out[i] = Mono::ToString(s);
    return out;
}

}  // namespace

Engine::Vector3 GameUtils_GPosToMPos(int32_t x, int32_t y, int32_t sizeX, int32_t sizeY) {
    return GameUtils::GPosToMPos(x, y, sizeX, sizeY);
}
Vector2Int GameUtils_MPosToGPos(Engine::Vector2 pos) { return GameUtils::MPosToGPos(pos); }
Vector2Int GameUtils_MPosToGPos_2(float x, float y) { return GameUtils::MPosToGPos(x, y); }
Engine::Vector2 GameUtils_ScreenToGamePos(Engine::Vector2 pos) { return GameUtils::ScreenToGamePos(pos); }
Engine::Vector2 GameUtils_GameToScreenPos(Engine::Vector3 pos) { return GameUtils::GameToScreenPos(pos); }
Engine::Vector2 GameUtils_GetPirelPosByWorld(Engine::Vector3 pos) { return GameUtils::GetPirelPosByWorld(pos); }
Engine::Vector2 GameUtils_GetPirelPosByScreen(Engine::Vector2 pos) { return GameUtils::GetPirelPosByScreen(pos); }
std::shared_ptr<Engine::GameObject> GameUtils_GOUnderScreenPos(Engine::Vector2 pos) {
    return GameUtils::GOUnderScreenPos(pos);
}
// Only x and y of the position are used. A null prefix array passes a null pointer, an empty one a
// pointer to an empty list; p is a local because that pointer must stay valid during the call.
std::shared_ptr<Engine::GameObject> GameUtils_GOUnderPos(Engine::Vector3 pos, MonoObject* prefix) {
    auto p = Strings(prefix);
    return GameUtils::GOUnderPos(Engine::Vector2(pos.x, pos.y), p ? &*p : nullptr);
}
double GameUtils_DeepValue(std::shared_ptr<Engine::GameObject> targetGO, std::shared_ptr<Engine::GameObject> eventGO) {
    return GameUtils::DeepValue(targetGO, eventGO);
}
// A null prefix from the script is treated as an empty one.
std::optional<std::string> GameUtils_TempID(std::optional<std::string> prefix) {
    return GameUtils::TempID(prefix.value_or(std::string()));
}
void GameUtils_CropSubGameObject(std::shared_ptr<Engine::GameObject> obj, MonoObject* names, int32_t state) {
    auto n = Strings(names);
    // A null names array makes the call do nothing, while an empty array still reaches
    // CropSubGameObject.
    if (n) GameUtils::CropSubGameObject(obj, *n, state);
}

int32_t FPSCom_get_FPS() { return Zelk::Tarvo::Com::FPSCom::FPS; }

}  // namespace Vantor::Kandu::IL::Bind
