/*
 * Draws the bench's controls each GUI pass and passes clicks on to the script by method name.
 * Awake publishes the instance and registers a drawer that calls Draw; OnDestroy undoes both. Play
 * copies the fields into the DropGameDate statics for the script to read, while the script fills
 * lists_ through AddButton, and Draw shows those lists as columns.
 */
#include "tools/dropbench/DropUIManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/Debug.h"
#include "lite/StringUtils.h"
#include "tools/dropbench/DropGameDate.h"
#include "tools/dropbench/DropTest.h"

namespace Tarvo::Tools::DropTable {

namespace {
constexpr const char* kEntryType = "Zelk.Tarvo.Editor.DropTest.DropTestInit";
const char* const kListOrder[] = {"show", "obstacle", "ore", "castle", "chest"};

// Calls a script method of the bench's entry type, when the bench has a domain.
void CallScript(const char* method) {
    // The local shared pointer keeps the domain alive for the whole call. The result is dropped,
    // so a failed script call does not stop the caller's next one.
    if (auto d = ::DropTest::appdomain) d->CallStatic(kEntryType, method);
}
}  // namespace

DropUIManager::DropUIManager() = default;
DropUIManager::~DropUIManager() {
    // Cleared only when it still points here, so a newer instance is not lost.
    if (instacne == this) instacne = nullptr;
}

void DropUIManager::Awake() {
    instacne = this;
    if (!gui_) gui_ = &Engine::Gui::Main();
    // The drawer stays registered while the component is disabled and merely skips drawing.
    drawer_ = gui_->AddDrawer([this](Engine::Gui& g) {
        if (enabledInScene()) Draw(g);
    });
}

void DropUIManager::OnDestroy() {
    // The drawer captures this, so it must be removed before the object goes away.
    if (gui_ && drawer_) gui_->RemoveDrawer(drawer_);
    drawer_ = 0;
    lists_.clear();
    if (instacne == this) instacne = nullptr;
}

bool DropUIManager::canPlay() const {
    return !levelField->text.empty() || !npcField->text.empty() || !castleField->text.empty();
}

void DropUIManager::OnClickPlay() {
    const auto level = Vantor::Utils::StringUtils::TryToInt(levelField->text);
    // Play needs a level that converts to an integer; an NPC or castle text alone passes canPlay()
    // but still returns here.
    if (!canPlay() || !level) return;
    // Stored before the script calls, because the script reads these statics.
    DropGameDate::level = *level;
    DropGameDate::NPC = npcField->text;
    DropGameDate::Castle = castleField->text;
    CallScript("SetHashTable");
    CallScript("OnClickPlay");
    Engine::Debug::Log(fmt::format("level = {0},npc = {1},castle = {2}", DropGameDate::level, DropGameDate::NPC,
                                   DropGameDate::Castle));
}

void DropUIManager::OnClickObstacleBtn() { CallScript("OnClickObstacleBtn"); }
void DropUIManager::OnClickOreBtn() { CallScript("OnClickOreBtn"); }
void DropUIManager::OnClickCastleBtn() { CallScript("OnClickCastleBtn"); }
void DropUIManager::OnClickChestBtn() { CallScript("OnClickChestBtn"); }

void DropUIManager::AddButton(const std::string& list, std::string text, Engine::GuiAction onClick) {
    lists_[list].push_back({std::move(text), std::move(onClick)});
}

// Erases the key as well, so a cleared list takes no column in Draw.
void DropUIManager::ClearButtons(const std::string& list) { lists_.erase(list); }

const std::vector<DropUIManager::ListButton>& DropUIManager::Buttons(const std::string& list) const {
    static const std::vector<ListButton> none;
    auto it = lists_.find(list);
    return it == lists_.end() ? none : it->second;
}

void DropUIManager::Draw(Engine::Gui& g) {
    const std::pair<const char*, Engine::GuiField*> fields[] = {
        {"Level:", levelField.get()}, {"NPC:", npcField.get()}, {"Castle:", castleField.get()}};
    float y = 20;
    for (auto& [label, field] : fields) {
        g.Label({20, y, 80, 24}, label);
        g.TextField({110, y, 160, 24}, *field);
        y += 34;
    }
    const std::pair<const char*, void (DropUIManager::*)()> buttons[] = {
        {"Play", &DropUIManager::OnClickPlay},         {"Obstacle", &DropUIManager::OnClickObstacleBtn},
        {"Ore", &DropUIManager::OnClickOreBtn},         {"Castle", &DropUIManager::OnClickCastleBtn},
        {"Chest", &DropUIManager::OnClickChestBtn}};
    float x = 20;
    for (auto& [label, handler] : buttons) {
        if (g.Button({x, y, 100, 30}, label)) (this->*handler)();
        x += 110;
    }
    // Three field rows take y from 20 to 122, where the buttons stand; the lists start at 168.
    y += 46;
    // The lists in their fixed order, then the others by name. A click may change the
    // lists: the callback runs after the drawing, on a copy.
    std::vector<const std::string*> order;
    // The order is gathered after the buttons above have run, since their handlers may change
    // lists_. It points at the map's own keys, which stay valid while nothing is erased.
    for (const char* n : kListOrder)
        if (auto it = lists_.find(n); it != lists_.end()) order.push_back(&it->first);
    for (auto& entry : lists_) {
        const std::string& n = entry.first;
        if (std::find_if(std::begin(kListOrder), std::end(kListOrder), [&](const char* k) { return n == k; }) ==
            std::end(kListOrder))
            order.push_back(&n);
    }
    Engine::GuiAction clicked;
    x = 20;
    for (const std::string* name : order) {
        float by = y;
        for (auto& b : lists_[*name]) {
            if (g.Button({x, by, 150, 30}, b.text) && b.onClick) clicked = b.onClick;
            by += 34;
        }
        x += 160;
    }
    if (clicked) clicked();
}

}  // namespace Tarvo::Tools::DropTable
