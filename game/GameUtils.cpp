/*
 * Covers error reports, conversion between screen, world and UI positions, picking the object
 * under a point, and small tools for names, children and key-value texts. An error passes from
 * FinalError through ReportError to BuildReport, which may refuse it, before the web request goes
 * out. Its message also travels in the scene's hand-over record, where ErrorScene::Start picks it
 * up. Picking runs from GOUnderScreenPos to GOUnderPos, which climbs from each collider to its
 * entity and keeps the one DeepValue ranks highest.
 */
#include "game/GameUtils.h"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Camera.h"
#include "engine/Physics2D.h"
#include "engine/Screen.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "game/MergeMap.h"
#include "game/GameConst.h"
#include "game/GameScene.h"
#include "game/GameScriptEnv.h"
#include "lite/Exception.h"
#include "lite/Log.h"
#include "net/WebUtils.h"
#include "platform/PirelUI.h"

namespace Zelk::Tarvo::Utils {

using Game::GameConst;
using Vantor::Sys::Log;

void GameUtils::FinalError(const std::string& msg) {
    Log::Error("Final Error : " + msg);
    // Load replaces the hand-over record, so the message has to be set on the one it returns;
    // ErrorScene::Start reads it from there.
    auto data = Game::GameScene::Load(Game::GameScene::ERROR);
    data->SetData("msg", msg);
    ReportError(msg);
}

std::string GameUtils::MakeStackTrace() {
    std::string script;
    if (auto env = GameConst::Script; env && env->Scv() && env->Scv()->Domain) {
        // An exception while walking the script stack is logged and costs only the script part;
        // the system trace is still returned.
        try {
            script = "[Scv]\n" + env->Scv()->Domain->CurrentStackTrace().value_or("") + "\n";
        } catch (const std::exception& e) {
            Engine::Debug::LogError(std::string("Make script stack trace error : ") + e.what());
            script.clear();
        }
    }
    return script + "[System]\n" + Vantor::Sys::CurrentStackTrace(0);
}

std::optional<std::string> GameUtils::BuildReport(const std::optional<std::string>& msg,
                                                  const std::optional<std::string>& trace,
                                                  const std::optional<std::string>& text) {
    auto init = GameConst::Init;
    if (!init || init->LogURL.empty()) return std::nullopt;
    std::string message = msg.value_or("<null>");
    // Breaks a possible loop: when sending a report fails, the new error may name the log address
    // or ReportError, and reporting that would send yet another request. The detail text gets the
    // second test too.
    if (message.find(init->LogURL) != std::string::npos || message.find("ReportError") != std::string::npos)
        return std::nullopt;
    std::string detail = text.value_or("");
    if (detail.find("ReportError") != std::string::npos) return std::nullopt;
    // An empty trace counts as missing and is replaced by the current stack.
    std::string stack = trace && !trace->empty() ? *trace : MakeStackTrace();

    const auto& dev = Engine::SystemInfo::Current();
    const auto& app = Engine::AppInfo::Current();
    auto ver = GameConst::Ver;
    nlohmann::ordered_json j;
    j["ucid"] = GameConst::UCID.value_or("");
    j["runs"] = GameConst::Runs;
    j["time"] = Engine::Time::timeSinceStart();
    j["message"] = message;
    j["detail"] = detail;
    j["trace"] = stack;
    j["gameId"] = ver ? ver->GameID : "";
    j["gameVer"] = ver ? ver->Version : "";
    j["buildVer"] = ver ? ver->BuildVersion : 0;
    j["lang"] = Engine::ToString(app.systemLanguage);
    j["device"] = std::string(Engine::ToString(dev.deviceType)) + "," + dev.deviceModel + "," + dev.deviceName;
    // The replace handler swaps invalid UTF-8 for the replacement character, where the default
    // strict handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void GameUtils::ReportError(const std::optional<std::string>& msg, const std::optional<std::string>& trace,
                            const std::optional<std::string>& text) {
    auto report = BuildReport(msg, trace, text);
    if (!report) return;
    auto form = std::make_shared<Vantor::Kandu::Net::WWWForm>();
    form->AddField("data", *report);
    // Init is set here, because BuildReport gives no report without it. The path is appended to
    // LogURL as it stands, with no separator added.
    Vantor::Kandu::Utils::WebUtils::Request(GameConst::Init->LogURL + "client_error", form);
}

Engine::Vector3 GameUtils::GPosToMPos(int32_t x, int32_t y, int32_t sizeX, int32_t sizeY) {
    return GridLattice::GPosToMPos(x, y, sizeX, sizeY);
}

Vantor::Kandu::IL::Vector2Int GameUtils::MPosToGPos(Engine::Vector2 pos) { return GridLattice::MPosToGPos(pos); }

namespace {

std::shared_ptr<Engine::Camera> MainCamera() {
    auto cam = Engine::Camera::main();
    // A destroyed camera counts as missing; the callers then return (0, 0) or null.
    if (!Engine::IsAlive(cam)) Log::Error("There is no main camera to convert positions");
    return Engine::IsAlive(cam) ? cam : nullptr;
}

}  // namespace

Engine::Vector2 GameUtils::ScreenToGamePos(Engine::Vector2 screen) {
    auto cam = MainCamera();
    if (!cam) return Engine::Vector2(0, 0);
    auto w = cam->ScreenToWorldPoint(Engine::Vector3(screen.x, screen.y, 0));
    return Engine::Vector2(w.x, w.y);
}

Engine::Vector2 GameUtils::GameToScreenPos(Engine::Vector3 world) {
    auto cam = MainCamera();
    if (!cam) return Engine::Vector2(0, 0);
    auto s = cam->WorldToScreenPoint(Engine::Vector3(world.x, world.y, 0));
    return Engine::Vector2(s.x, s.y);
}

Engine::Vector2 GameUtils::GetPirelPosByScreen(Engine::Vector2 screen) {
    // Flips the vertical axis before the UI conversion: with a height of 1080, y 200 becomes 880.
    return Pirel::UIRoot::GlobalToLocal(
        Engine::Vector2(screen.x, static_cast<float>(Engine::Screen::height()) - screen.y));
}

Engine::Vector2 GameUtils::GetPirelPosByWorld(Engine::Vector3 world) {
    auto cam = MainCamera();
    if (!cam) return Engine::Vector2(0, 0);
    auto s = cam->WorldToScreenPoint(world);
    return GetPirelPosByScreen(Engine::Vector2(s.x, s.y));
}

std::shared_ptr<Engine::GameObject> GameUtils::GOUnderScreenPos(Engine::Vector2 screen) {
    auto cam = MainCamera();
    if (!cam) return nullptr;
    auto w = cam->ScreenToWorldPoint(Engine::Vector3(screen.x, screen.y, 0));
    return GOUnderPos(Engine::Vector2(w.x, w.y));
}

namespace {

bool IsEntityName(const std::string& name) { return name.find(GameConst::ID_DELIMITER) != std::string::npos; }

// Climbs from the object itself through its parents to the nearest living one whose name contains
// the ID delimiter, so a hit on a child part finds its entity.
std::shared_ptr<Engine::GameObject> EntityOf(std::shared_ptr<Engine::GameObject> go) {
    for (; go; go = go->parent())
        if (!go->IsDestroyed() && IsEntityName(go->name())) return go;
    return nullptr;
}

}  // namespace

std::optional<std::string> GameUtils::GetEntityID(const std::shared_ptr<Engine::GameObject>& obj) {
    if (!Engine::IsAlive(obj)) return std::nullopt;
    auto e = EntityOf(obj);
    if (!e) return std::nullopt;
    return e->name();
}

std::array<std::shared_ptr<Engine::Collider2D>, 256>& GameUtils::TempColliders() {
    // One buffer serves every query, so hits must be taken out before the next query overwrites
    // them.
    static std::array<std::shared_ptr<Engine::Collider2D>, 256> buffer;
    return buffer;
}

std::shared_ptr<Engine::GameObject> GameUtils::GOUnderPos(Engine::Vector2 pos, const std::vector<std::string>* prefix) {
    auto& hits = TempColliders();
    const int32_t n = Engine::Physics2D::QueryPoint(pos, std::span(hits));
    std::shared_ptr<Engine::GameObject> best;
    double bestScore = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Moving the pointer out empties the slot, so the shared buffer does not keep the collider
        // alive after the call.
        auto collider = std::move(hits[static_cast<size_t>(i)]);
        if (!collider) continue;
        auto eventGO = collider->gameObject();
        if (!eventGO) continue;
        auto target = EntityOf(eventGO);
        if (!target) continue;
        // A null list lets every entity through, but an empty list matches none.
        if (prefix) {
            bool match = false;
            for (auto& p : *prefix)
                if (target->name().starts_with(p)) {
                    match = true;
                    break;
                }
            if (!match) continue;
        }
        const double score = DeepValue(target, eventGO);
        // Only a strictly higher score replaces the best, so on a tie the earlier hit stays.
        if (!best || score > bestScore) {
            best = std::move(target);
            bestScore = score;
        }
    }
    return best;
}

double GameUtils::DeepValue(const std::shared_ptr<Engine::GameObject>& target,
                            const std::shared_ptr<Engine::GameObject>& eventGO) {
    if (!Engine::IsAlive(target)) return std::numeric_limits<double>::lowest();
    // The renderer is sought on the hit object, then on the entity, then among its children; with
    // none, position alone decides.
    std::shared_ptr<Engine::SpriteRenderer> sr;
    if (Engine::IsAlive(eventGO)) sr = eventGO->GetComponent<Engine::SpriteRenderer>();
    if (!sr) sr = target->GetComponent<Engine::SpriteRenderer>();
    if (!sr) {
        std::vector<std::shared_ptr<Engine::SpriteRenderer>> below;
        target->GetComponentsInChildren(below);
        if (!below.empty()) sr = below.front();
    }
    int64_t base = 0;
    if (sr) base = static_cast<int64_t>(sr->sortingLayerIndex()) * 1000000 + static_cast<int64_t>(sr->sortingOrder()) * 1000;
    const auto p = target->transform()->position();
    // Layer outweighs order, and order outweighs position while coordinates stay well below 1000.
    // Layer 1 with order 2 gives 1002000, and position (10, 3, 0) brings it to 1001996.99, so a
    // lower y ranks higher.
    return static_cast<double>(base) - p.y + p.z - 0.001 * p.x;
}

std::string GameUtils::TempID(std::string_view prefix) {
    // The running number is shared by all prefixes and follows a literal 0: with the counter at
    // 12, prefix "a" gives "a012".
    std::string id(prefix);
    id += '0';
    id += std::to_string(tempIDIndex++);
    return id;
}

void GameUtils::CropSubGameObject(const std::shared_ptr<Engine::GameObject>& obj, const std::vector<std::string>& names,
                                  int32_t state) {
    if (!Engine::IsAlive(obj)) return;
    const auto bits = static_cast<uint32_t>(state);
    for (size_t i = 0; i < names.size(); ++i) {
        // A set bit keeps the child and a clear one destroys it: state 5 with three names removes
        // only names[1]. The modulo keeps the shift below 32, so the 33rd name uses bit 0 again.
        if (bits & (1u << (i % 32))) continue;
        auto child = obj->transform()->Find(names[i]);
        if (!child) {
            Log::Error("Cannot find " + names[i] + " on " + obj->name());
            continue;
        }
        Engine::Object::Destroy(child->gameObject());
    }
}

void GameUtils::ChangeComsEnabled(const std::shared_ptr<Engine::GameObject>& obj, const Engine::ComponentType& type,
                                  bool value) {
    if (!Engine::IsAlive(obj)) return;
    std::vector<std::shared_ptr<Engine::Component>> coms;
    obj->GetComponentsInChildren(coms);
    bool switchless = false;
    for (auto& c : coms)
        if (type.IsInstance(*c) && !c->SetEnabledSwitch(value)) switchless = true;
    if (switchless) Vantor::Sys::Log::Info("ChangeComsEnabled : components of that type have no enabled switch");
}

}  // namespace Zelk::Tarvo::Utils

namespace Zelk::Tarvo::Data {

// Keys and Vals grow together, one pair per piece, which the ForEach methods rely on. With ';' and
// ':' the text "a:1:2;b;" gives a with "1", b with null, and an empty key with null.
KeyValueString::KeyValueString(const std::optional<std::string>& str, char separator1, char separator2) {
    if (!str || str->empty()) return;
    std::string_view text(*str);
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator1, start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const size_t sep = piece.find(separator2);
        if (sep == std::string_view::npos) {
            Keys.emplace_back(piece);
            Vals.emplace_back(std::nullopt);
        } else {
            Keys.emplace_back(piece.substr(0, sep));
            std::string_view rest = piece.substr(sep + 1);
            Vals.emplace_back(std::string(rest.substr(0, rest.find(separator2))));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

void KeyValueString::ForEach(const std::function<void(const std::string&, const std::optional<std::string>&)>& cb) const {
    if (!cb) return;
    for (size_t i = 0; i < Keys.size(); ++i) cb(Keys[i], Vals[i]);
}

int32_t KeyValueString::ParseInt(const std::optional<std::string>& v) noexcept {
    if (!v || v->empty()) return 0;
    std::string_view s(*v);
    // from_chars accepts a minus sign but no plus, so "+5" needs this to give 5.
    if (s.front() == '+') s.remove_prefix(1);
    int32_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole text must be a number that fits: "12a" and "3000000000" both give 0.
    if (ec != std::errc() || p != s.data() + s.size()) return 0;
    return n;
}

void KeyValueString::ForEachInt(const std::function<void(const std::string&, int32_t)>& cb) const {
    if (!cb) return;
    for (size_t i = 0; i < Keys.size(); ++i) cb(Keys[i], ParseInt(Vals[i]));
}

}  // namespace Zelk::Tarvo::Data

void ErrorScene::Start() {
    auto data = Zelk::Tarvo::Game::GameScene::Data();
    auto go = Engine::GameObject::Find("txtMsg");
    auto label = go ? go->GetComponent<UIText>() : nullptr;
    if (!label) {
        Vantor::Sys::Log::Error("Error scene has no txtMsg text");
        return;
    }
    // Without a record from GameScene::Load the label is cleared, so no placeholder text from the
    // scene remains.
    label->text = data ? data->GetString("msg") : std::string();
}
