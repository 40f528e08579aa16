/*
 * Answers the key and package-name getters from the current settings, except that two file-local
 * overrides win while they hold a value. The getters store nothing, so each call asks the settings
 * again.
 */
#include "game/GameConst.h"

#include "net/GameServer.h"
#include "lite/Settings.h"

namespace Zelk::Tarvo::Game {

using Vantor::Kandu::Net::Settings;

std::string GameConst::ServerKey() { return Settings::Current()->ServerKey; }
namespace {
std::optional<std::vector<uint8_t>> sysDataKey;
std::optional<std::string> uiPackageName;
}  // namespace

// An override that is set but empty still counts; only a null one falls back to the setting.
std::vector<uint8_t> GameConst::SysDataKey() { return sysDataKey ? *sysDataKey : Settings::Current()->SysDataKey; }
void GameConst::SetSysDataKey(std::optional<std::vector<uint8_t>> key) { sysDataKey = std::move(key); }
void GameConst::SetUIPackageName(std::optional<std::string> name) { uiPackageName = std::move(name); }
std::vector<std::vector<uint8_t>> GameConst::Keys() { return Settings::Current()->Keys; }
std::string GameConst::UIPackageName() { return uiPackageName ? *uiPackageName : Settings::Current()->UIPackageName; }

void GameConst::ResetForTests() {
    Ver.reset();
    Init.reset();
    UCID.reset();
    UCKey.reset();
    Runs = 0;
    Script.reset();
    IEM.reset();
    Res.reset();
    Server.reset();
    SysData.reset();
    UITopLayer.reset();
    UILoadingLayer.reset();
    UIDialogLayer.reset();
    sysDataKey.reset();
    uiPackageName.reset();
    // Scripts may have replaced these four values, so they get their starting numbers back, which
    // must match the initialisers in the header.
    Vector2Int_Far = {-1000, -1000};
    GridOffsetX = {1.92f, -0.83f};
    GridOffsetY = {0.42f, 0.98f};
    CustomColor_Normal = {0.5f, 0.5f, 0.5f, 1};
}

}  // namespace Zelk::Tarvo::Game
