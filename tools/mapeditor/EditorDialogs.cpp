/*
 * Builds the map editor's dialogs on UI components looked up by path and turns their clicks into
 * calls on the map, camera and scene managers. A dialog's view is stored before its Build runs,
 * and Build connects the controls and fills any list. List dialogs remember the name of the
 * clicked item, and their OK turns it into a brush text such as "grid_3", an opened map or a
 * further dialog. The main panel stays open, listens for map, cell and brush messages, and updates
 * its labels and brush picture from them. EditorUI::Start must run first, because dialogs open
 * through the UI manager it creates.
 */
#include "tools/mapeditor/EditorDialogs.h"

#include <climits>

#include "engine/Camera.h"
#include "engine/Transform.h"
#include "entity/GameEntity.h"
#include "game/GameConst.h"
#include "game/GameUtils.h"
#include "lite/CSVData.h"
#include "lite/CompositeFormat.h"
#include "lite/Log.h"
#include "platform/Tween.h"
#include "res/ResManager.h"
#include "tools/mapeditor/CameraManager.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapeditor/MapEditorUtils.h"
#include "tools/mapeditor/MapManager.h"
#include "tools/mapeditor/PictureOverlay.h"
#include "tools/mapeditor/SceneDataManager.h"
#include "tools/mapeditor/CreateCSV.h"

namespace MapEditor::UI {

using ::MapEditor::Sys::MapEditorConst;
using ::MapEditor::Sys::MapEditorUtils;
using Tarvo::Tools::MapEditor::CameraManager;
using Tarvo::Tools::MapEditor::MapManager;
using Tarvo::Tools::MapEditor::Pictures;
using Tarvo::Tools::MapEditor::SceneDataManager;
using Vantor::Sys::Log;

namespace {

void Toast(const std::string& s) { MapEditorUtils::ShowScrollMsg(s); }
void Brush(const std::string& b) { MapEditorConst::SetCurrentBrush(b); }

UIManager* UIM() { return MapEditorConst::UIM.get(); }

// The dialog object is made inside the check, so without a UI manager no dialog is constructed and
// the call does nothing.
template <class T, class... A>
void OpenDialog(bool needbg, A&&... a) {
    if (auto m = UIM()) m->Open(std::make_shared<T>(std::forward<A>(a)...), needbg);
}

// The data rows of a table as texts.
std::vector<std::vector<std::string>> Rows(const Vantor::Data::CSVData& t) {
    // Null lines are skipped, so an index into the result can be lower than the table's own line
    // number. Use the result's index with the result only.
    std::vector<std::vector<std::string>> out;
    for (int32_t i = 0; i < t.Length(); ++i) {
        auto row = t.GetLine(i);
        if (!row) continue;
        auto r = row->ToRow();
        out.emplace_back(r.begin(), r.end());
    }
    return out;
}

// A row shorter than expected gives an empty text instead of a read past its end: Col of a
// two-field row at index 3 is "".
std::string Col(const std::vector<std::string>& row, size_t i) { return i < row.size() ? row[i] : std::string(); }

// A whole number in range, or none.
std::optional<int32_t> ToInt(std::string_view s) { return MapEditorUtils::StrictInt(s); }

// Handles text fields and buttons and ignores other objects. A null pointer fails both casts, so
// callers can pass the result of a lookup without testing it.
void SetText(const std::shared_ptr<Pirel::UIObject>& o, const std::string& text) {
    if (auto t = std::dynamic_pointer_cast<Pirel::UITextField>(o)) t->setText(text);
    else if (auto b = std::dynamic_pointer_cast<Pirel::UIButton>(o)) b->setTitle(text);
}

// A loader shows the texture of that name from the resource manager (empty: nothing).
void ShowTexture(const std::shared_ptr<Pirel::UIObject>& o, const std::string& name) {
    auto l = std::dynamic_pointer_cast<Pirel::UILoader>(o);
    if (!l) return;
    l->setUrl(name);
    // The texture stays null when the name is empty or there is no resource manager, and
    // setTexture still receives that null, so the call is made on each path.
    std::shared_ptr<Engine::Texture2D> tex;
    if (!name.empty())
        if (auto& res = Zelk::Tarvo::Game::GameConst::Res) tex = res->Load<Engine::Texture2D>(name);
    l->setTexture(tex);
}

// Keeps empty parts and returns at least one: "bg/title" gives "bg" and "title", "a_" gives "a"
// and "", and an empty text gives one empty part. ShowBrush depends on this when it counts parts.
std::vector<std::string> Split(const std::string& s, char c) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        auto p = s.find(c, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + 1;
    }
}

// Map id 0 counts as an open map; a negative id means none is open.
bool MapOpen() { return MapEditorConst::CurrentMapID >= 0; }

bool SaveOpenMap() {
    // The scene data manager has precedence, and the map manager saves directly only when there is
    // none. With neither, the result is false and the caller reports a failed save.
    if (SceneDataManager::instance) return SceneDataManager::instance->Save();
    if (MapManager::instance) return MapManager::instance->Save();
    return false;
}

void ToastSaved(bool ok) { Toast(ok ? "保存地图成功！" : "保存地图失败！"); }

}  // namespace

// ---- EditorDialog

void EditorDialog::OnCreate(const std::shared_ptr<Pirel::UIComponent>& root) {
    // The view must be set before Build, since Find starts its walk at view_.
    view_ = root;
    Build();
}

std::shared_ptr<Pirel::UIObject> EditorDialog::Find(const std::string& path) const {
    std::shared_ptr<Pirel::UIObject> cur = view_;
    for (auto& part : Split(path, '/')) {
        // Each step needs a component to search in. For "bg/btn_close", a missing "bg" or one that
        // has no children to search ends the walk with null, while a missing last part comes back
        // as the null from GetChild.
        auto c = std::dynamic_pointer_cast<Pirel::UIComponent>(cur);
        if (!c) return nullptr;
        cur = c->GetChild(part);
    }
    return cur;
}

void EditorDialog::OnClick(const std::string& path, std::function<void()> f) {
    auto o = Find(path);
    // A control missing from the layout is logged and skipped, so the rest of the dialog's Build
    // still runs.
    if (!o) {
        Log::Error("Dialog " + (view_ ? view_->name() : std::string()) + " has no control " + path);
        return;
    }
    o->onClick().Add(Guard<>(std::move(f)));
}

void EditorDialog::CloseSelf() {
    if (auto m = UIM()) m->Close(view_);
}

// ---- ListDialog

void ListDialog::Build() {
    // Every list dialog's layout is expected to name its controls this way: n1 confirms, n2
    // cancels and n3 is the list.
    OnClick("n1", [this] { OK(); });
    OnClick("n2", [this] { CloseSelf(); });
    auto list = Get<Pirel::UIList>("n3");
    if (!list) {
        Log::Error("Dialog " + view_->name() + " has no list n3");
        return;
    }
    list->onClickItem().Add(Guard<const std::shared_ptr<Pirel::UIObject>&>([this](const std::shared_ptr<Pirel::UIObject>& item) {
        // The item's name is the selection, so each Fill has to give its items names that the
        // matching OK can read back: an id, a group, a picture name or a row index.
        selected = item->name();
        hasSelection = true;
    }));
    // Fill has to come before the layout loop, which goes over the children that Fill created.
    // With heights 40 and 30, the first two items land at y 0 and 40, and a third would start at
    // 70.
    Fill(*list);
    // The items in one column, each below the one before.
    float y = 0;
    for (int i = 0; i < list->numChildren(); ++i) {
        auto item = list->GetChildAt(i);
        item->SetXY(0, y);
        y += item->height();
    }
}

// ---- MainPanel

void MainPanel::Build() {
    OnClick("n0", [] { OpenDialog<PropsPanel>(true, 1); });
    OnClick("n1", [] { OpenDialog<ListsPanel>(true); });
    OnClick("n2", [] {
        if (!MapOpen()) return Toast("还没打开地图，你想保存啥呀？！亲");
        ToastSaved(SaveOpenMap());
    });
    OnClick("n3", [] {
        if (!MapOpen()) return Toast("还没打开地图，你想修改啥呀？！亲");
        OpenDialog<PropsPanel>(true, 2);
    });
    OnClick("n4", [] { if (MapManager::instance) MapManager::instance->Undo(); });
    OnClick("n5", [] { if (MapManager::instance) MapManager::instance->Redo(); });
    OnClick("n18", [] { OpenDialog<OtherPanel>(true); });
    OnClick("n7", [] { OpenDialog<GridsPanel>(true); });
    OnClick("n8", [] { OpenDialog<GridgroupsPanel>(true); });
    OnClick("n9", [] { OpenDialog<ItemTypesPanel>(true); });
    OnClick("n10", [] { OpenDialog<PicturesPanel>(true); });
    OnClick("n12", [] {
        Brush(std::string(MapEditorConst::Brush_Type_Empty));
        Toast("笔刷状态已取消！");
    });
    if (auto cb = Get<Pirel::UIComboBox>("n11")) {
        // The handler is stored in the combo box it reads, so a shared pointer here would make the
        // box keep itself alive. The weak one breaks that cycle.
        std::weak_ptr<Pirel::UIComboBox> w = cb;
        cb->onChanged().Add(Guard<>([w] {
            auto c = w.lock();
            if (!c) return;
            Log::Debug(std::to_string(c->selectedIndex()));
            // The chosen index becomes the second part of the brush text: index 2 gives "clear_2",
            // which ShowBrush splits at the underscore.
            Brush("clear_" + std::to_string(c->selectedIndex()));
        }));
    }
    // Connects a check button to a function of its state. The function is copied into the handler
    // because it has to outlive this Build call, and a button absent from the layout is skipped.
    auto check = [this](const std::string& name, std::function<void(bool)> f) {
        auto b = Get<Pirel::UIButton>(name);
        if (!b) return;
        std::weak_ptr<Pirel::UIButton> w = b;
        b->onChanged().Add(Guard<>([w, f] {
            if (auto x = w.lock()) f(x->selected());
        }));
    };
    check("n13", [](bool on) { if (MapOpen() && MapManager::instance) MapManager::instance->ShowOrHideItem(on); });
    check("n14", [](bool on) { if (MapOpen() && MapManager::instance) MapManager::instance->ShowOrHideGrids(on); });
    check("n16", [](bool on) { if (MapOpen() && !Pictures::All().empty()) Pictures::SetVisible(on); });
    check("n15", [](bool on) { MapEditorUtils::GUIPanelVisible = on; });
    ShowTexture(Get("n6"), "empty");

    auto& mege = MapEditorConst::MEGE;
    // Only the message listeners follow, so without a dispatcher the buttons above still work but
    // the labels and the brush picture get no updates.
    if (!mege) return;
    std::weak_ptr<Pirel::UIComponent> wv = view_;
    using MsgFn = std::function<void(const Vantor::Msg::MsgDataPtr&)>;
    Vantor::Msg::MsgHandler onOpen(Guard<const Vantor::Msg::MsgDataPtr&>(MsgFn([this, wv](const Vantor::Msg::MsgDataPtr& m) {
        // A message that arrives once the view is gone, or that carries no data, is dropped before
        // any control is looked up.
        if (!wv.lock() || !m) return;
        SetText(Get("n17"), Vantor::Text::Format("当前打开的地图是：{0}（{1}）", {m->GetString("name"), m->GetInt("id")}));
    })));
    Vantor::Msg::MsgHandler onClickGrid(Guard<const Vantor::Msg::MsgDataPtr&>(MsgFn([this, wv](const Vantor::Msg::MsgDataPtr& m) {
        if (!wv.lock() || !m) return;
        SetText(Get("n19"), Vantor::Text::Format("当前选中格子坐标：({0},{1})", {m->GetInt("GPosX"), m->GetInt("GPosY")}));
    })));
    Vantor::Msg::MsgHandler onBrush(Guard<const Vantor::Msg::MsgDataPtr&>(MsgFn([this, wv](const Vantor::Msg::MsgDataPtr& m) {
        if (!wv.lock() || !m) return;
        ShowBrush(m->GetString("value"));
    })));
    // The handlers are kept with their message names because OnDestroy must hand the same ones
    // back to RemoveListener.
    listeners_ = {{std::string(MapEditorConst::Msg_OpenMapChange), onOpen},
                  {std::string(MapEditorConst::Msg_OnClickGrid), onClickGrid},
                  {std::string(MapEditorConst::Msg_BrushChange), onBrush}};
    for (auto& [name, h] : listeners_) mege->AddListener(name, h);
    // Remembers the dispatcher actually used, so removal goes to that one even if MEGE has been
    // replaced since. The reference is weak, so the panel does not keep the dispatcher alive.
    listenedOn_ = mege;
}

MainPanel::~MainPanel() { OnDestroy(); }

// Runs both on closing and from the destructor. The first call empties the list and drops the
// dispatcher, which leaves a second call nothing to remove.
void MainPanel::OnDestroy() {
    if (auto d = listenedOn_.lock())
        for (auto& [name, h] : listeners_) d->RemoveListener(name, h);
    listeners_.clear();
    listenedOn_.reset();
}

void MainPanel::ShowBrush(const std::string& brush) {
    // Cleared first because only a grid group brush writes this label; otherwise its text would
    // remain when another kind of brush is chosen.
    SetText(Get("n21"), "");
    if (brush.empty()) return;
    auto loader = Get("n6");
    auto parts = Split(brush, '_');
    if (parts.size() != 2) return ShowTexture(loader, brush);
    const std::string& kind = parts[0];
    const std::string& id = parts[1];
    // For "grid_3" the kind is "grid" and the id "3": the id is parsed, the ground row with that
    // number is looked up, and its column 1 names the texture. An id that is no number, or one
    // without a row, shows an empty picture.
    if (kind == MapEditorConst::Brush_Type_Grid) {
        auto no = ToInt(id);
        auto row = no ? MapEditorUtils::GetGridByID(*no) : std::nullopt;
        ShowTexture(loader, row ? Col(*row, 1) : std::string());
    } else if (kind == MapEditorConst::Brush_Type_Picture) {
        ShowTexture(loader, id);
    } else if (kind == MapEditorConst::Brush_Type_Item) {
        // The picture comes from the stored item row and not from the id in the brush text, so
        // ItemData must be set before the brush changes.
        ShowTexture(loader, Col(MapEditorConst::ItemData, 1));
    } else if (kind == MapEditorConst::Brush_Type_Gridgroup) {
        ShowTexture(loader, "");
        SetText(Get("n21"), "地块组-" + id);
    } else if (kind == MapEditorConst::Brush_Type_Clear) {
        ShowTexture(loader, "clear");
    } else {
        ShowTexture(loader, "");
    }
}

// ---- the brush lists

void GridsPanel::Fill(Pirel::UIList& list) {
    auto rows = Rows(MapEditorConst::GridsData);
    // The rows are captured by value because the local table ends with Fill while the list keeps
    // the renderer. The static cast requires the list's item template to be a component.
    list.setItemRenderer([rows](int i, const std::shared_ptr<Pirel::UIObject>& item) {
        auto& r = rows[static_cast<size_t>(i)];
        auto c = std::static_pointer_cast<Pirel::UIComponent>(item);
        c->setName(Col(r, 0));
        ShowTexture(c->GetChild("loader"), Col(r, 1));
        SetText(c->GetChild("name"), Col(r, 1));
        SetText(c->GetChild("id"), Col(r, 0));
    });
    list.setNumItems(static_cast<int>(rows.size()));
}

void GridsPanel::OK() {
    if (!hasSelection || selected.empty()) return Toast("请选择一种地表！");
    Brush("grid_" + selected);
    CloseSelf();
}

void GridgroupsPanel::Fill(Pirel::UIList& list) {
    auto rows = Rows(MapEditorUtils::GetData("12_block_groups"));
    std::string mapID = std::to_string(MapEditorConst::CurrentMapID);
    int count = 0, first = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto id = ToInt(Col(rows[i], 1));
        if (id && *id == MapEditorConst::CurrentMapID) {
            // Keeps the position of the first row for this map, from which the renderer counts on.
            // With matches at rows 4, 5 and 6, first is 4, count is 3, and item 2 shows row 6. The
            // rows of one map therefore have to stand together in the table.
            if (first < 0) first = static_cast<int>(i);
            ++count;
        }
    }
    // The id is copied so that later rendering checks against the same map that first and count
    // were worked out for, even if another map is opened meanwhile.
    int mapNo = MapEditorConst::CurrentMapID;
    list.setItemRenderer([rows, first, mapNo](int i, const std::shared_ptr<Pirel::UIObject>& item) {
        size_t r = static_cast<size_t>(first + i);
        auto id = r < rows.size() ? ToInt(Col(rows[r], 1)) : std::nullopt;
        // The map id is tested again here, so a row of another map gives an item with an empty
        // name, which OK refuses.
        std::string group = id && *id == mapNo ? Col(rows[r], 0) : std::string();
        item->setName(group);
        SetText(item, group);
    });
    list.setNumItems(count);
    if (count == 0) Toast("打开编辑地图获取地块组！");
}

void GridgroupsPanel::OK() {
    if (!hasSelection || selected.empty()) return Toast("请选择一种地块组！");
    Brush("gridgroup_" + selected);
    CloseSelf();
}

void ItemTypesPanel::Build() {
    OnClick("bg/btn_close", [this] { CloseSelf(); });
    SetText(Get("bg/title"), "物品类型列表");
    // The base Build comes first, and a second click handler is then added to the same list. The
    // base handler records the name, and this one records the type as a number.
    ListDialog::Build();
    if (auto list = Get<Pirel::UIList>("n3"))
        list->onClickItem().Add(Guard<const std::shared_ptr<Pirel::UIObject>&>([this](const std::shared_ptr<Pirel::UIObject>& item) {
            // A name that is not a number becomes 0, which OK refuses along with negative values,
            // so usable item types start at 1.
            selectedType = ToInt(item->name()).value_or(0);
        }));
}

void ItemTypesPanel::Fill(Pirel::UIList& list) {
    auto rows = Rows(MapEditorUtils::GetData("11_item_type"));
    list.setItemRenderer([rows](int i, const std::shared_ptr<Pirel::UIObject>& item) {
        auto& r = rows[static_cast<size_t>(i)];
        item->setName(Col(r, 0));
        SetText(item, Col(r, 1));
    });
    list.setNumItems(static_cast<int>(rows.size()));
}

void ItemTypesPanel::OK() {
    if (selectedType <= 0) return Toast("请选择一种物品类型！");
    OpenDialog<ItemsPanel>(true, selectedType);
    CloseSelf();
}

void ItemsPanel::Fill(Pirel::UIList& list) {
    // The rows of the chosen type are kept in the member, not in the renderer as in the other
    // lists, because OK reads the chosen row from it.
    rows_.clear();
    for (auto& r : Rows(MapEditorConst::ItemsData)) {
        auto t = ToInt(Col(r, 3));
        if (t && *t == type_) rows_.push_back(r);
    }
    list.setItemRenderer([this](int i, const std::shared_ptr<Pirel::UIObject>& item) {
        auto& r = rows_[static_cast<size_t>(i)];
        auto c = std::static_pointer_cast<Pirel::UIComponent>(item);
        // The name is the index in rows_, not the item id, so OK can go straight back to the whole
        // row.
        c->setName(std::to_string(i));
        ShowTexture(c->GetChild("loader"), Col(r, 1));
        SetText(c->GetChild("name"), Col(r, 1));
        SetText(c->GetChild("id"), Col(r, 0));
    });
    list.setNumItems(static_cast<int>(rows_.size()));
}

void ItemsPanel::OK() {
    auto i = hasSelection ? ToInt(selected) : std::nullopt;
    if (!i || *i < 0 || static_cast<size_t>(*i) >= rows_.size()) return Toast("请选择一种物品！");
    // Must be set before the brush: ShowBrush reads the picture name from this row.
    MapEditorConst::ItemData = rows_[static_cast<size_t>(*i)];
    Brush("item_" + Col(MapEditorConst::ItemData, 0));
    CloseSelf();
}

void ListsPanel::Build() {
    OnClick("bg/btn_close", [this] { CloseSelf(); });
    SetText(Get("bg/title"), "地图列表");
    ListDialog::Build();
    if (auto list = Get<Pirel::UIList>("n3"))
        list->onClickItem().Add(Guard<const std::shared_ptr<Pirel::UIObject>&>([this](const std::shared_ptr<Pirel::UIObject>& item) {
            // The fallback is -1 and not 0, because 0 is a valid map id; OK refuses negative
            // values.
            selectedID = ToInt(item->name()).value_or(-1);
        }));
}

void ListsPanel::Fill(Pirel::UIList& list) {
    // When the save folder gives no list of maps, the dialog shows an empty one.
    auto ids = SceneDataManager::GetAllMaps(MapEditorConst::SaveFolder()).value_or(std::vector<int32_t>{});
    Log::Debug("map count is " + std::to_string(ids.size()));
    // Each map's name, read once from its file's header.
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (int32_t id : ids) {
        auto header = SceneDataManager::ReadMapDataByJson(id);
        // A map whose header cannot be read keeps its place with an empty label, so ids and names
        // stay in step and the entry can still be selected by its id.
        names.push_back(header ? header->mapName : std::string());
    }
    list.setItemRenderer([ids, names = std::move(names)](int i, const std::shared_ptr<Pirel::UIObject>& item) {
        item->setName(std::to_string(ids[static_cast<size_t>(i)]));
        SetText(item, names[static_cast<size_t>(i)]);
    });
    list.setNumItems(static_cast<int>(ids.size()));
}

void ListsPanel::OK() {
    if (selectedID < 0) return Toast("要打开的地图ID不正确！");
    bool opened = SceneDataManager::instance && SceneDataManager::instance->OpenMap(selectedID);
    // The camera moves only after the map has really opened, since the center is read from the
    // data of the map now loaded.
    if (opened && MapManager::instance)
        if (auto cam = CameraManager::instance())
            cam->SetCameraPos(MapManager::instance->mapData.CenterX, MapManager::instance->mapData.CenterY);
    CloseSelf();
}

void PicturesPanel::Fill(Pirel::UIList& list) {
    auto names = MapEditorUtils::GetPictures();
    list.setItemRenderer([names](int i, const std::shared_ptr<Pirel::UIObject>& item) {
        auto& n = names[static_cast<size_t>(i)];
        auto c = std::static_pointer_cast<Pirel::UIComponent>(item);
        c->setName(n);
        ShowTexture(c->GetChild("loader"), n);
        SetText(c->GetChild("id"), n);
    });
    list.setNumItems(static_cast<int>(names.size()));
}

void PicturesPanel::OK() {
    if (!hasSelection || selected.empty()) return Toast("请选择一张图片！");
    Brush("picture_" + selected);
    if (MapManager::instance) MapManager::instance->CreatePicture(selected, nullptr);
    CloseSelf();
}

// ---- PropsPanel

void PropsPanel::Build() {
    OnClick("bg/btn_close", [this] { CloseSelf(); });
    OnClick("n13", [this] { CloseSelf(); });
    OnClick("n12", [this] { OK(); });
    // The id, width and height inputs accept digits only; OK relies on this when it treats a text
    // that does not parse as a number that is too large.
    for (auto* n : {"n1/txt", "n5/txt", "n7/txt"})
        if (auto in = Get<Pirel::UITextInput>(n)) in->setRestrict("[0-9]");
    auto idInput = Get<Pirel::UITextInput>("n1/txt");
    // Type 2 edits the open map: the id is locked and the fields start with the current values.
    // Any other type sets up the dialog for a new map, with the id open to input.
    if (type_ == 2) {
        SetText(Get("bg/title"), "修改地图属性");
        SetText(Get("n12"), "修改");
        if (idInput) idInput->setEditable(false);
        if (MapOpen() && MapManager::instance) {
            auto& d = MapManager::instance->mapData;
            SetText(Get("n1/txt"), std::to_string(d.mapID));
            SetText(Get("n3/txt"), d.mapName);
            SetText(Get("n5/txt"), std::to_string(d.mapWidth));
            SetText(Get("n7/txt"), std::to_string(d.mapHeight));
        }
    } else {
        SetText(Get("bg/title"), "新建地图");
        SetText(Get("n12"), "新建");
        if (idInput) idInput->setEditable(true);
    }
}

void PropsPanel::OK() {
    auto text = [this](const char* path) {
        auto t = Get<Pirel::UITextField>(path);
        return t ? t->text() : std::string();
    };
    std::string idText = text("n1/txt"), name = text("n3/txt"), wText = text("n5/txt"), hText = text("n7/txt");
    if (idText.empty()) return Toast("地图ID不能为空！");
    if (name.empty()) return Toast("地图名字不能为空！");
    if (wText.empty()) return Toast("地图宽度不能为空！");
    if (hText.empty()) return Toast("地图高度不能为空！");
    // Digits only; a number past the integer range reads as the largest one, which the
    // size cap then refuses.
    auto num = [](const std::string& s) { return ToInt(s).value_or(INT_MAX); };
    int32_t id = num(idText), width = num(wText), height = num(hText);
    auto* mm = MapManager::instance;
    if (!mm) return;
    if (type_ == 1) {
        // The id has no size cap to catch the INT_MAX fallback, so it is tested by itself;
        // otherwise every id that is too long would turn into the same number.
        if (!ToInt(idText)) return Toast("地图ID过大！");
        // A new map must not take the id of a map on disk: its first save would overwrite it.
        if (SceneDataManager::IsExistMap(idText)) return Toast("地图ID已存在，请换一个ID！");
        if (!mm->CreateMap(width, height, id, name))
            return Toast("地图宽高须在1到" + std::to_string(MapEditorConst::MaxMapSide) + "之间！");
        // The halves are whole-number divisions, so a 5 x 4 map starts with its view at cell (2,
        // 2).
        Engine::Vector3 c = Zelk::Tarvo::Utils::GameUtils::GPosToMPos(width / 2, height / 2, 1, 1);
        if (auto cam = CameraManager::instance()) cam->SetCameraPos(c.x, c.y);
        else {
            mm->mapData.CenterX = c.x;
            mm->mapData.CenterY = c.y;
        }
        // Set only after CreateMap has accepted the size, so a refused map leaves the previous id
        // in place, and before the message, so listeners already see the new id.
        MapEditorConst::CurrentMapID = id;
        if (auto& mege = MapEditorConst::MEGE) mege->SendMsg(MapEditorConst::Msg_OpenMapChange, "id", id, "name", name);
        CloseSelf();
        return;
    }
    // Equal sizes pass, which lets a change of name alone go through this dialog.
    if (width < mm->mapData.mapWidth || height < mm->mapData.mapHeight)
        return Toast("修改属性暂不支持缩小地图宽高哦！亲！");
    // The confirm box may outlive this panel, so the function holds copies of the input and a weak
    // view instead of the panel itself.
    std::weak_ptr<Pirel::UIComponent> self = view_;
    auto apply = [self, width, height, name] {
        auto* m = MapManager::instance;
        if (!m) return;
        // The size is applied before the name. If it is refused, the name stays as it was and this
        // panel stays open for another try.
        if (!m->ExpandMap(width, height)) {
            Toast("地图宽高须在1到" + std::to_string(MapEditorConst::MaxMapSide) + "之间！");
            return;
        }
        if (name != m->mapData.mapName) {
            m->mapData.mapName = name;
            if (auto& mege = MapEditorConst::MEGE)
                mege->SendMsg(MapEditorConst::Msg_OpenMapChange, "id", m->mapData.mapID, "name", name);
        }
        if (auto v = self.lock(); v && UIM()) UIM()->Close(v);
    };
    OpenDialog<ConfirmPanel>(true,
                             Vantor::Text::Format("是否把地图宽高修改为[color=#ff4100]{0}x{1}[/color]？", {width, height}),
                             apply);
}

// ---- the others

void OtherPanel::Build() {
    view_->onClick().Add(Guard<>([this] { CloseSelf(); }));
    OnClick("n0", [this] {
        auto* mm = MapManager::instance;
        if (!MapOpen() || !mm) return;
        // The current camera position becomes the map's stored center, so it has to be read before
        // the save. Without a main camera the stored center is saved unchanged.
        if (auto cam = CameraManager::instance(); cam && cam->mainCamera) {
            Engine::Vector3 p = cam->mainCamera->transform()->position();
            mm->mapData.CenterX = p.x;
            mm->mapData.CenterY = p.y;
        }
        ToastSaved(SaveOpenMap());
        CloseSelf();
    });
    OnClick("n1", [this] {
        // The toast comes first because the default exporter does its work inside the ExportAll
        // call and returns only when it is finished.
        Toast("csv文件导出中，请稍后！");
        if (ExportAll) {
            if (!ExportAll()) Log::Error("Export of the map tables failed");
        } else {
            Log::Error("No exporter is set up for the map tables");
        }
        CloseSelf();
    });
}

void ConfirmPanel::Build() {
    OnClick("bg/btn_close", [this] { CloseSelf(); });
    SetText(Get("bg/title"), "确认框");
    SetText(Get("txt"), content_);
    OnClick("n2", [this] {
        // Calls a local copy, which stays whole even if fun_ changes during the call. The
        // confirmed function runs before this box closes.
        auto f = fun_;
        if (f) f();
        CloseSelf();
    });
    OnClick("n3", [this] { CloseSelf(); });
}

void MsgPanel::Build() {
    OnClick("bg/btn_close", [this] { CloseSelf(); });
    SetText(Get("bg/title"), "提示框");
    SetText(Get("txt"), content_);
    OnClick("n2", [this] { CloseSelf(); });
}

// ---- EditorUI

void EditorUI::EnsurePackage() {
    if (!Pirel::UIPackage::GetByName("MapUI")) Pirel::UIPackage::AddPackageFromText(PackageText());
}

void EditorUI::Start() {
    // The package must be loaded before anything is created from it, so this precedes the UI
    // manager's objects and the main panel.
    EnsurePackage();
    // The camera of the editor and the document's pictures as engine pictures.
    if (!CameraManager::instance()) {
        auto go = Engine::GameObject::Create("CameraManager");
        go->AddComponent<CameraManager>();
        // The range's corner handles.
        auto handles = Engine::GameObject::Create("CameraPoints");
        for (auto* n : {"LU", "RU", "LD", "RD"}) {
            auto h = Engine::GameObject::Create(n);
            h->SetParent(handles, false);
            h->AddComponent<Tarvo::Tools::MapEditor::CameraPoint>();
        }
    }
    if (MapManager::instance) Pictures::Install(*MapManager::instance);
    // Installs the CSV exporter only when none is set, so one assigned before Start is kept.
    if (!OtherPanel::ExportAll) OtherPanel::ExportAll = [] { return CreateCSV::CreateCSVFiles(); };
    MapEditorConst::UIM = std::make_shared<UIManager>();
    auto groot = Pirel::UIRoot::inst();
    MapEditorConst::UIM->AddObject("txt_red", groot->width() / 2, groot->height() / 2);
    // Set before the main panel opens, so that messages from its controls already have somewhere
    // to go.
    MapEditorUtils::ToastHandler = [](std::string_view s) { ShowToast(std::string(s)); };
    MapEditorConst::UIM->Open(std::make_shared<MainPanel>(), false);
}

void EditorUI::Install() { MapEditorScene::StartUI = [] { Start(); }; }

void EditorUI::ShowToast(const std::string& content) {
    auto m = UIM();
    if (!m) return;
    auto groot = Pirel::UIRoot::inst();
    auto view = m->AddObject("txt_scroll", groot->width() / 2, groot->height() / 2 + 200);
    if (!view) return;
    SetText(view->GetChild("txt"), content);
    // The tweens hold the view weakly, so they do not keep it alive. If it goes early, the getters
    // return 0 and the setters do nothing.
    std::weak_ptr<Pirel::UIComponent> w = view;
    using Get = std::function<float()>;
    using Set = std::function<void(float)>;
    // Both tweens wait one second. The fade to 0.2 then takes two seconds and the move three, so
    // the fade ends at second 3 and the move at second 4. The view is disposed of by the move
    // because it finishes last. A toast starting at y 560 ends at 160.
    Tween::To(Get([w] { auto v = w.lock(); return v ? v->alpha() : 0.0f; }),
              Set([w](float a) { if (auto v = w.lock()) v->setAlpha(a); }), 0.2f, 2.0f)
        ->SetDelay(1.0f);
    Tween::To(Get([w] { auto v = w.lock(); return v ? v->y() : 0.0f; }),
              Set([w](float y) { if (auto v = w.lock()) v->SetXY(v->x(), y); }), view->y() - 400, 3.0f)
        ->SetDelay(1.0f)
        ->OnComplete([w] { if (auto v = w.lock()) v->Dispose(); });
}

}  // namespace MapEditor::UI
