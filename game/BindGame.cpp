// The C++ side of the bound game members (game/bind/*.bind).
#include "GameBindingsGen.h"

#include <cstring>

#include "platform/PirelUI.h"
#include "script/BindSupport.h"
#include "script/Marshal.h"

namespace Vantor::Kandu::IL::Bind {

using Zelk::Tarvo::Data::InitInfo;
using Zelk::Tarvo::Data::VerInfo;
using Zelk::Tarvo::Game::GameConfig;
using Zelk::Tarvo::Game::GameConst;
using Zelk::Tarvo::Game::GameScene;
using Zelk::Tarvo::Game::GameScriptEnv;

namespace {
// An absent string becomes an empty one, for native members that hold or take plain text. After
// this call null and "" can no longer be told apart, so members that must keep the difference,
// such as UCID, skip it.
std::string Text(const std::optional<std::string>& s) { return s.value_or(std::string()); }


}  // namespace

std::shared_ptr<Vantor::Msg::MsgData> GameScene_Load(std::optional<std::string> sceneName, bool isAsync) {
    // A null scene name is loaded as the empty name; the message data that Load returns goes
    // straight back to the script.
    return GameScene::Load(Text(sceneName), isAsync);
}
std::shared_ptr<Vantor::Msg::MsgData> GameScene_get_Data() { return GameScene::Data(); }

// ---- GameConst

std::optional<std::string> GameConst_get_UCID() { return GameConst::UCID; }
// Stored without Text, so a null from the script stays absent and the getter gives null back, not
// an empty string.
void GameConst_set_UCID(std::optional<std::string> value) { GameConst::UCID = std::move(value); }
MonoObject* GameConst_get_UCKey() {
    // The key is optional: with none set the script gets null rather than an array of zeros.
    return GameConst::UCKey ? BindSupport::BytesOut(GameConst::UCKey->data(), GameConst::UCKey->size()) : nullptr;
}
// Replaces or clears the key. No value from BytesIn clears it; a value must be exactly 16 bytes
// long. For 15 bytes the call throws "UCKey takes 16 bytes, not 15" and the key set before stays
// in place.
void GameConst_set_UCKey(MonoObject* value) {
    auto b = BindSupport::BytesIn(value);
    if (!b) return GameConst::UCKey.reset();
    if (b->size() != 16) throw Vantor::Sys::ArgumentException("UCKey takes 16 bytes, not " + std::to_string(b->size()));
    std::array<uint8_t, 16> k{};
    // The copy length is fixed, so it depends on the size check above having passed.
    std::memcpy(k.data(), b->data(), 16);
    // Assigned only once k is filled, so the stored key is replaced as a whole.
    GameConst::UCKey = k;
}
int32_t GameConst_get_Runs() { return GameConst::Runs; }
void GameConst_set_Runs(int32_t value) { GameConst::Runs = value; }
std::shared_ptr<Vantor::Kandu::Net::GameServer> GameConst_get_Server() { return GameConst::Server; }
// GameConst shares ownership of what it is given, here and in the other object setters. Setting
// null drops its reference, and the object goes away once no one else holds it.
void GameConst_set_Server(std::shared_ptr<Vantor::Kandu::Net::GameServer> value) { GameConst::Server = std::move(value); }
std::shared_ptr<GameScriptEnv> GameConst_get_Script() { return GameConst::Script; }
void GameConst_set_Script(std::shared_ptr<GameScriptEnv> value) { GameConst::Script = std::move(value); }
std::shared_ptr<Vantor::Kandu::Res::ResManager> GameConst_get_Res() { return GameConst::Res; }
void GameConst_set_Res(std::shared_ptr<Vantor::Kandu::Res::ResManager> value) { GameConst::Res = std::move(value); }
std::shared_ptr<InitInfo> GameConst_get_Init() { return GameConst::Init; }
void GameConst_set_Init(std::shared_ptr<InitInfo> value) { GameConst::Init = std::move(value); }
std::shared_ptr<VerInfo> GameConst_get_Ver() { return GameConst::Ver; }
void GameConst_set_Ver(std::shared_ptr<VerInfo> value) { GameConst::Ver = std::move(value); }
std::shared_ptr<Vantor::Kandu::InputEvent::InputEventManager> GameConst_get_IEM() { return GameConst::IEM; }
void GameConst_set_IEM(std::shared_ptr<Vantor::Kandu::InputEvent::InputEventManager> value) {
    GameConst::IEM = std::move(value);
}
std::shared_ptr<Vantor::Persist::PropsSaveData> GameConst_get_SysData() { return GameConst::SysData; }
void GameConst_set_SysData(std::shared_ptr<Vantor::Persist::PropsSaveData> value) { GameConst::SysData = std::move(value); }
MonoObject* GameConst_get_SysDataKey() {
    // SysDataKey() is called once and its result kept, so that the pointer and the length passed
    // on describe the same object.
    auto k = GameConst::SysDataKey();
    return BindSupport::BytesOut(k.data(), k.size());
}
// Unlike the UCKey setter, this one leaves both the length and the missing value to SetSysDataKey.
void GameConst_set_SysDataKey(MonoObject* value) { GameConst::SetSysDataKey(BindSupport::BytesIn(value)); }
std::optional<std::string> GameConst_get_UIPackageName() { return GameConst::UIPackageName(); }
// Goes through a setter function, not a field, and an absent name is handed on as absent.
void GameConst_set_UIPackageName(std::optional<std::string> value) { GameConst::SetUIPackageName(std::move(value)); }
std::shared_ptr<Pirel::UIComponent> GameConst_get_UITopLayer() { return GameConst::UITopLayer; }
void GameConst_set_UITopLayer(std::shared_ptr<Pirel::UIComponent> value) { GameConst::UITopLayer = std::move(value); }
std::shared_ptr<Pirel::UIComponent> GameConst_get_UILoadingLayer() { return GameConst::UILoadingLayer; }
void GameConst_set_UILoadingLayer(std::shared_ptr<Pirel::UIComponent> value) { GameConst::UILoadingLayer = std::move(value); }
std::shared_ptr<Pirel::UIComponent> GameConst_get_UIDialogLayer() { return GameConst::UIDialogLayer; }
void GameConst_set_UIDialogLayer(std::shared_ptr<Pirel::UIComponent> value) { GameConst::UIDialogLayer = std::move(value); }
Engine::Color GameConst_get_CustomColor_Normal() { return GameConst::CustomColor_Normal; }
// Colors and vectors cross by value. A script that changes a color it got from the getter has to
// pass it back here before GameConst sees the change.
void GameConst_set_CustomColor_Normal(Engine::Color value) { GameConst::CustomColor_Normal = value; }
Engine::Vector2 GameConst_get_GridOffsetX() { return GameConst::GridOffsetX; }
void GameConst_set_GridOffsetX(Engine::Vector2 value) { GameConst::GridOffsetX = value; }
Engine::Vector2 GameConst_get_GridOffsetY() { return GameConst::GridOffsetY; }
void GameConst_set_GridOffsetY(Engine::Vector2 value) { GameConst::GridOffsetY = value; }
Vantor::Kandu::IL::Vector2Int GameConst_get_Vector2Int_Far() { return GameConst::Vector2Int_Far; }
void GameConst_set_Vector2Int_Far(Vantor::Kandu::IL::Vector2Int value) { GameConst::Vector2Int_Far = value; }

// ---- GameConfig

bool GameConfig_get_UseScv() { return GameConfig::UseScv; }
void GameConfig_set_UseScv(bool value) { GameConfig::UseScv = value; }
bool GameConfig_get_Guide() { return GameConfig::Guide; }
void GameConfig_set_Guide(bool value) { GameConfig::Guide = value; }
bool GameConfig_get_LocalMode() { return GameConfig::LocalMode; }
void GameConfig_set_LocalMode(bool value) { GameConfig::LocalMode = value; }

// ---- VerInfo, InitInfo

std::shared_ptr<VerInfo> VerInfo_New() { return std::make_shared<VerInfo>(); }
std::optional<std::string> VerInfo_get_GameID(VerInfo& self) { return self.GameID; }
// Null is stored as empty text, so after setting null the getter returns "" and not null. Version
// below follows the same rule.
void VerInfo_set_GameID(VerInfo& self, std::optional<std::string> value) { self.GameID = Text(value); }
std::optional<std::string> VerInfo_get_Version(VerInfo& self) { return self.Version; }
void VerInfo_set_Version(VerInfo& self, std::optional<std::string> value) { self.Version = Text(value); }
int32_t VerInfo_get_BuildVersion(VerInfo& self) { return self.BuildVersion; }
void VerInfo_set_BuildVersion(VerInfo& self, int32_t value) { self.BuildVersion = value; }

std::shared_ptr<InitInfo> InitInfo_New() { return std::make_shared<InitInfo>(); }
std::optional<std::string> InitInfo_get_ResURL(InitInfo& self) { return self.ResURL; }
// As in VerInfo, null is stored as empty text; this holds for all three strings of InitInfo.
void InitInfo_set_ResURL(InitInfo& self, std::optional<std::string> value) { self.ResURL = Text(value); }
std::optional<std::string> InitInfo_get_LogURL(InitInfo& self) { return self.LogURL; }
void InitInfo_set_LogURL(InitInfo& self, std::optional<std::string> value) { self.LogURL = Text(value); }
std::optional<std::string> InitInfo_get_ServerName(InitInfo& self) { return self.ServerName; }
void InitInfo_set_ServerName(InitInfo& self, std::optional<std::string> value) { self.ServerName = Text(value); }

// ---- GameScriptEnv

std::shared_ptr<ScrivoEnv> GameScriptEnv_get_Scv(GameScriptEnv& self) { return self.Scv(); }
// Loads a script assembly from memory. The dll bytes are required and checked before the pdb bytes
// are converted; the pdb bytes may be missing.
bool GameScriptEnv_Load(GameScriptEnv& self, MonoObject* dllBytes, MonoObject* pdbBytes) {
    auto dll = BindSupport::BytesIn(dllBytes);
    if (!dll) throw Vantor::Sys::ArgumentNullException("dllBytes");
    auto pdb = BindSupport::BytesIn(pdbBytes);
    // A missing pdb becomes a null pointer. Otherwise the pointer leads into the local optional,
    // so it is valid only until this function returns.
    return self.Load(*dll, pdb ? &*pdb : nullptr);
}
bool GameScriptEnv_Load_2(GameScriptEnv& self, std::optional<std::string> dllFilename, std::optional<std::string> pdbFilename) {
    // With file names a missing pdb is passed as an empty string, where the byte overload passes a
    // null pointer.
    return self.Load(Text(dllFilename), Text(pdbFilename));
}
// Calls a static script method with the elements of a managed object array as its arguments, in
// array order.
void GameScriptEnv_ExecuteStaticMethod(GameScriptEnv& self, std::optional<std::string> typeName,
                                       std::optional<std::string> methodName, MonoObject* param) {
    std::vector<ScriptValue> args;
    // The cast does not check the type: param has to be null or an array of object references,
    // because the elements are read as MonoObject*. Null leaves args empty.
    if (auto* a = reinterpret_cast<MonoArray*>(param)) {
        size_t n = mono_array_length(a);
        for (size_t i = 0; i < n; ++i) args.push_back(FromManaged(mono_array_get(a, MonoObject*, i)));
    }
    // The callee gets a non-null pointer even for no arguments. It points to a local vector, which
    // is gone after the call.
    self.ExecuteStaticMethod(Text(typeName), Text(methodName), &args);
}

// ---- GameUtils

void GameUtils_ReportError(MonoObject* msg, std::optional<std::string> trace, std::optional<std::string> text) {
    // Stays absent for a null msg, so ReportError can tell no message from an empty one. For the
    // same reason trace and text are passed without Text.
    std::optional<std::string> m;
    if (msg) m = BindSupport::ObjectText(msg);
    Zelk::Tarvo::Utils::GameUtils::ReportError(m, trace, text);
}

}  // namespace Vantor::Kandu::IL::Bind
