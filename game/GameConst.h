// The global registry of the running game: the long-lived objects start-up creates,
// the build's keys (settings), and the constants of the game's world.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/MathTypes.h"
#include "game/VerInfo.h"
#include "script/IntVectors.h"

namespace Pirel {
class UIComponent;
}
namespace Vantor::Kandu::InputEvent {
class InputEventManager;
}
namespace Vantor::Kandu::Res {
class ResManager;
}
namespace Vantor::Kandu::Net {
class GameServer;
}
namespace Vantor::Persist {
class PropsSaveData;
}

namespace Zelk::Tarvo::Game {

class GameScriptEnv;

class GameConst {
public:
    static inline std::shared_ptr<Data::VerInfo> Ver;
    static inline std::shared_ptr<Data::InitInfo> Init;
    static inline std::optional<std::string> UCID;
    static inline std::optional<std::array<uint8_t, 16>> UCKey;
    static inline int32_t Runs = 0;
    static inline std::shared_ptr<GameScriptEnv> Script;
    static inline std::shared_ptr<Vantor::Kandu::InputEvent::InputEventManager> IEM;
    static inline std::shared_ptr<Vantor::Kandu::Res::ResManager> Res;
    static inline std::shared_ptr<Vantor::Kandu::Net::GameServer> Server;
    static inline std::shared_ptr<Vantor::Persist::PropsSaveData> SysData;
    static inline std::shared_ptr<Pirel::UIComponent> UITopLayer;
    static inline std::shared_ptr<Pirel::UIComponent> UILoadingLayer;
    static inline std::shared_ptr<Pirel::UIComponent> UIDialogLayer;

    // The build's settings (the development defaults are shared with the reference servers).
    // Vector2Int_Far, GridOffsetX, GridOffsetY and CustomColor_Normal below are values
    // that scripts read and may replace.
    static std::string ServerKey();
    static std::vector<uint8_t> SysDataKey();
    static std::vector<std::vector<uint8_t>> Keys();
    static std::string UIPackageName();
    // Scripts may replace these two for the rest of the run (null: back to the setting).
    static void SetSysDataKey(std::optional<std::vector<uint8_t>> key);
    static void SetUIPackageName(std::optional<std::string> name);

    static constexpr char ID_DELIMITER = '-';
    static constexpr const char* RES_PATH = "res/";
    static constexpr int TILE_SHOW_TOP = 8;
    static constexpr int TILE_SHOW_RIGHT = 4;
    static constexpr int TILE_SHOW_BOTTOM = 2;
    static constexpr int TILE_SHOW_LEFT = 1;
    static inline const Engine::Vector2 Vector2_Far{-1000, -1000};
    static inline Vantor::Kandu::IL::Vector2Int Vector2Int_Far{-1000, -1000};
    static inline Engine::Vector2 GridOffsetX{1.92f, -0.83f};
    static inline Engine::Vector2 GridOffsetY{0.42f, 0.98f};
    static inline const std::array<Engine::Vector3, 4> GridVertexs{
        Engine::Vector3(-1.38f, 0.28f, 0), Engine::Vector3(0.54f, 0.71f, 0), Engine::Vector3(1.38f, -0.28f, 0),
        Engine::Vector3(-0.54f, -0.71f, 0)};
    static inline Engine::Color CustomColor_Normal{0.5f, 0.5f, 0.5f, 1};
    static inline const Engine::Color CustomColor_Gray{0.5f, 0.5f, 0.5f, 0};
    static inline const Engine::Color CustomColor_Light{0.7f, 0.7f, 0.7f, 1};

    // Tests: empty every slot.
    static void ResetForTests();
};

}  // namespace Zelk::Tarvo::Game
