// The drop-table bench's UI: three input fields (level, NPC, castle), the play button
// and four category buttons, and the lists of buttons that the bench's script fills.
// Drawn with the engine's immediate-mode GUI (Engine::Gui::Main() unless told otherwise).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Gui.h"
#include "engine/Object.h"

namespace Tarvo::Tools::DropTable {

class DropUIManager : public Engine::Behaviour {
public:
    // The single instance, set when the component is created.
    static inline DropUIManager* instacne = nullptr;

    std::shared_ptr<Engine::GuiField> levelField = std::make_shared<Engine::GuiField>("level");
    std::shared_ptr<Engine::GuiField> npcField = std::make_shared<Engine::GuiField>("npc");
    std::shared_ptr<Engine::GuiField> castleField = std::make_shared<Engine::GuiField>("castle");
    // The bench scene's own objects; the scene sets them, the host does not use them.
    std::shared_ptr<Engine::GameObject> showScroll;
    std::shared_ptr<Engine::GameObject> obstacleScroll;
    bool isShowObstacleScroll = false;
    std::shared_ptr<Engine::GameObject> OreScroll;
    std::shared_ptr<Engine::GameObject> OreDetailPanel;
    bool isShowOreScroll = false;
    int32_t OreLevel = 1;
    std::shared_ptr<Engine::GameObject> castleScroll;
    bool isShowCastleScroll = false;
    std::shared_ptr<Engine::GameObject> chestScroll;
    bool isShowChestScroll = false;

    DropUIManager();
    ~DropUIManager() override;

    // True when the level, NPC or castle field holds text.
    bool canPlay() const;

    void OnClickPlay();
    void OnClickObstacleBtn();
    void OnClickOreBtn();
    void OnClickCastleBtn();
    void OnClickChestBtn();

    // The buttons of the script's lists ("show", "obstacle", "ore", "castle", "chest";
    // any other name makes a list of its own), drawn below the bench's own controls.
    struct ListButton {
        std::string text;
        Engine::GuiAction onClick;
    };
    void AddButton(const std::string& list, std::string text, Engine::GuiAction onClick);
    void ClearButtons(const std::string& list);
    void ClearAllButtons() { lists_.clear(); }
    const std::vector<ListButton>& Buttons(const std::string& list) const;

    // Where the bench draws (before Awake).
    void SetGui(Engine::Gui& gui) { gui_ = &gui; }
    void Draw(Engine::Gui& gui);

    void Awake() override;
    void OnDestroy() override;

private:
    Engine::Gui* gui_ = nullptr;
    int drawer_ = 0;
    std::map<std::string, std::vector<ListButton>> lists_;
};

}  // namespace Tarvo::Tools::DropTable
