// The C++ side of the bound game members (game/bind/*.bind).
#include "GameBindingsGen.h"

namespace Vantor::Kandu::IL::Bind {

using Zelk::Tarvo::Game::GameConst;
using Zelk::Tarvo::Game::GameScene;

std::shared_ptr<Vantor::Msg::MsgData> GameScene_Load(std::optional<std::string> sceneName, bool isAsync) {
    return GameScene::Load(sceneName.value_or(std::string()), isAsync);
}
std::shared_ptr<Vantor::Msg::MsgData> GameScene_get_Data() { return GameScene::Data(); }

std::optional<std::string> GameConst_get_UCID() { return GameConst::UCID; }
int32_t GameConst_get_Runs() { return GameConst::Runs; }
std::shared_ptr<Vantor::Kandu::Res::ResManager> GameConst_get_Res() { return GameConst::Res; }
std::optional<std::string> GameConst_get_UIPackageName() { return GameConst::UIPackageName(); }

}  // namespace Vantor::Kandu::IL::Bind
