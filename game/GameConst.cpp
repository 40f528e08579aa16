#include "game/GameConst.h"

#include "net/GameServer.h"
#include "lite/Settings.h"

namespace Zelk::Tarvo::Game {

using Vantor::Kandu::Net::Settings;

std::string GameConst::ServerKey() { return Settings::Current()->ServerKey; }
std::vector<uint8_t> GameConst::SysDataKey() { return Settings::Current()->SysDataKey; }
std::vector<std::vector<uint8_t>> GameConst::Keys() { return Settings::Current()->Keys; }
std::string GameConst::UIPackageName() { return "Game"; }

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
}

}  // namespace Zelk::Tarvo::Game
