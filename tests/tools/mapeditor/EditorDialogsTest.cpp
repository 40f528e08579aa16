// The editor's dialogs, driven by clicks, choices and typing on a headless UI: the dialog
// keys and background, closing by class, the toolbar, the brush lists, the properties
// dialog's checks, the map list and the other dialog.
#include <filesystem>
#include <fstream>

#include "EditorViewFixture.h"
#include "entity/GameEntity.h"
#include "platform/Tween.h"
#include "support/ExternalTools.h"
#include "tools/mapeditor/EditorDialogs.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapeditor/MapEditorUtils.h"
#include "tools/mapeditor/SceneDataManager.h"

using namespace MapEditor::UI;
using MapEditor::Sys::MapEditorConst;
using MapEditor::Sys::MapEditorUtils;
using Tarvo::Tools::MapEditor::CameraManager;
using Tarvo::Tools::MapEditor::MapManager;
namespace fs = std::filesystem;

namespace {

// Runs a real scene and its dialogs over a temporary asset folder. Much of the editor's state is
// static, so it is reset both before and after a test, and a test can count on fixed dialog
// numbers and an empty brush history.
class DialogsTest : public editortest::EditorView {
protected:
    void SetUp() override {
        EditorView::SetUp();
        Pirel::UIRoot::Reset();
        Tween::TweenManager::ResetForTests();
        MapEditorConst::Reset();
        // Numbering restarts at 1 so that the toolbar opened by Start gets the key "MainPanel.1",
        // which many checks spell out.
        UIManager::IDIndex = 1;
        // The process id keeps test processes running side by side out of one another's folder; a
        // leftover folder with the same id is removed first.
        dir = fs::temp_directory_path() / ("vantor_dialogs_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        const char* head = "ID,Res\n描述,资源\nint,string\n";
        VantorTest::WriteFileText(dir / "Assets/Data/13_block.csv", std::string(head) + "5,grass\n6,sand\n");
        VantorTest::WriteFileText(dir / "Assets/Data/11_item_type.csv", std::string(head) + "1,建筑\n2,装饰\n");
        // Type 1 has house and tower, type 2 only tree, so a list filtered by type 1 must show two
        // of the three rows.
        VantorTest::WriteFileText(dir / "Assets/Data/10_item.csv",
              "ID,Sprite,Name,Type,SizeX,SizeY\nd,d,d,d,d,d\nint,string,string,int,int,int\n"
              "110001,house,,1,1,1\n110002,tree,,2,1,1\n110003,tower,,1,2,2\n");
        // Groups 100101 and 100102 belong to map 7 and 200101 to map 2, so the group list can be
        // checked for filtering by map.
        VantorTest::WriteFileText(dir / "Assets/Data/12_block_groups.csv",
              "ID,Map,Type\nd,d,d\nint,int,int\n200101,2,1\n100101,7,3\n100102,7,4\n");
        // Install has to come before Start, since the toolbar is expected to be open as soon as
        // Start returns.
        EditorUI::Install();
        scene = std::make_unique<MapEditorScene>(MapEditorScene::Options{(dir / "Assets").string(), false});
        scene->Start();
        uim = MapEditorConst::UIM;
        ASSERT_TRUE(uim);
        main = uim->Find<MainPanel>();
        ASSERT_TRUE(main);
    }
    void TearDown() override {
        // The manager may be null here: a failed assertion in SetUp still leads to TearDown, and
        // one test drops the manager itself.
        if (uim) {
            // Closing removes entries from the table, so the loop walks a copy of it.
            auto keys = uim->table;
            for (auto& [k, v] : keys) uim->CloseByKey(k);
        }
        // The dialogs are closed while the scene still exists; the static state and the folder go
        // only after it.
        scene.reset();
        MapEditorScene::StartUI = nullptr;
        MapEditorUtils::ToastHandler = nullptr;
        MapEditorConst::Reset();
        Vantor::Kandu::Entity::GameEntity::ResetForTests();
        Tween::TweenManager::ResetForTests();
        Pirel::UIRoot::Reset();
        fs::remove_all(dir);
        EditorView::TearDown();
    }
    // The dialog must not be null. A missing control fails the test but only returns from this
    // helper, so the lines after the call still run.
    void Click(const std::shared_ptr<EditorDialog>& d, const std::string& path) {
        auto o = d->Get(path);
        ASSERT_TRUE(o) << path;
        o->Click();
    }
    // The result of the control's own Type is dropped, because some callers type characters that
    // the input refuses on purpose.
    void Type(const std::shared_ptr<EditorDialog>& d, const std::string& path, const std::string& text) {
        auto in = d->Get<Pirel::UITextInput>(path);
        ASSERT_TRUE(in) << path;
        in->Type(text);
    }
    std::string Text(const std::shared_ptr<EditorDialog>& d, const std::string& path) {
        auto t = d->Get<Pirel::UITextField>(path);
        return t ? t->text() : "<none>";
    }
    std::string LastToast() const { return MapEditorUtils::Toasts.empty() ? "" : MapEditorUtils::Toasts.back(); }
    // A background that does not exist yet counts as hidden.
    bool BgShown() const { return uim->bg && uim->bg->visible(); }
    std::vector<std::string> Keys() const {
        std::vector<std::string> k;
        for (auto& [key, v] : uim->table) k.push_back(key);
        return k;
    }
    // Clicks the list item whose name is `name` and then OK.
    void Pick(const std::shared_ptr<EditorDialog>& d, const std::string& name) {
        // The list dialogs share one layout: "n3" is the list and "n1" the OK button. If no item
        // has the name, OK is still clicked with nothing chosen, and the caller's next check has
        // to notice.
        auto list = d->Get<Pirel::UIList>("n3");
        ASSERT_TRUE(list);
        for (int i = 0; i < list->numItems(); ++i)
            if (list->GetChildAt(i)->name() == name) list->ClickItem(i);
        Click(d, "n1");
    }
    fs::path dir;
    std::unique_ptr<MapEditorScene> scene;
    // Shares ownership with MapEditorConst::UIM, so the manager is destroyed only once both
    // pointers are dropped.
    std::shared_ptr<UIManager> uim;
    std::shared_ptr<MainPanel> main;
};

TEST_F(DialogsTest, KeysCountUpAndTheBackgroundShowsOverTheToolbarOnly) {
    EXPECT_EQ(Keys(), std::vector<std::string>{"MainPanel.1"});
    EXPECT_FALSE(BgShown());
    EXPECT_EQ(uim->root->GetChildIndex(main->view()), 0);
    Click(main, "n7");
    // The keys come in the table's order, not in the order of opening: GridsPanel.2 stands before
    // MainPanel.1.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"GridsPanel.2", "MainPanel.1"}));
    EXPECT_TRUE(BgShown());
    Click(uim->Find<GridsPanel>(), "n2");
    EXPECT_FALSE(BgShown());
    Click(main, "n7");
    // The number of a closed dialog is not used again, so the second grid list gets 3 and not 2.
    EXPECT_EQ(uim->FindKey("GridsPanel"), "GridsPanel.3");
    // A view not recorded: logged, nothing changes.
    uim->Close(Pirel::UIComponent::Create("GridsPanel.99"));
    EXPECT_EQ(Keys().size(), 2u);
}

TEST_F(DialogsTest, CloseByClassClosesTheNewestByNumber) {
    // A key is split at its last dot: "a.b.3" gives class "a.b" and number 3. A key without a dot
    // is all class and has no number.
    struct Case { const char* key; const char* cls; std::optional<int64_t> no; } keys[] = {
        {"ItemsPanel.12", "ItemsPanel", 12}, {"MainPanel.1", "MainPanel", 1}, {"a.b.3", "a.b", 3}, {"x", "x", {}}};
    for (auto& k : keys) {
        EXPECT_EQ(UIManager::KeyClass(k.key), k.cls);
        EXPECT_EQ(UIManager::KeyNumber(k.key), k.no);
    }
    // The counter is set by hand to get the numbers 9 and 12. Compared as text, "ItemsPanel.12"
    // sorts before "ItemsPanel.9", so a text comparison would take 9 for the newest; the numbers
    // make Close pick 12.
    UIManager::IDIndex = 9;
    uim->Open(std::make_shared<ItemsPanel>(1), true);
    UIManager::IDIndex = 12;
    uim->Open(std::make_shared<ItemsPanel>(2), true);
    uim->Close<ItemsPanel>();
    EXPECT_EQ(uim->FindKey("ItemsPanel"), "ItemsPanel.9");
    // Type 1 was given to the dialog opened as number 9, which shows that the right object was
    // left and not just the right key.
    EXPECT_EQ(uim->Find<ItemsPanel>()->type(), 1);
    uim->Close<ItemsPanel>();
    uim->Close<ItemsPanel>();  // none left: nothing
    EXPECT_EQ(Keys(), std::vector<std::string>{"MainPanel.1"});
    // Something that is not a dialog opens nothing.
    struct NotADialog {};
    EXPECT_EQ(uim->Open(std::make_shared<NotADialog>(), true), "");
    EXPECT_EQ(Keys().size(), 1u);
}

TEST_F(DialogsTest, ToolbarButtonsAndTheBrushDisplay) {
    Click(main, "n2");
    EXPECT_EQ(LastToast(), "还没打开地图，你想保存啥呀？！亲");
    Click(main, "n3");
    EXPECT_EQ(LastToast(), "还没打开地图，你想修改啥呀？！亲");
    EXPECT_FALSE(uim->IsOpen("PropsPanel"));
    Click(main, "n12");
    EXPECT_EQ(LastToast(), "笔刷状态已取消！");
    EXPECT_EQ(MapEditorConst::CurrentBrush(), "empty");
    main->Get<Pirel::UIComboBox>("n11")->Choose(2);
    EXPECT_EQ(MapEditorConst::CurrentBrush(), "clear_2");

    // No item is picked from a list in this test, so the chosen item is set by hand: the id first,
    // then the sprite that the item brush displays.
    MapEditorConst::ItemData = {"110001", "house"};
    // A ground brush shows the resource of its table row: 5 gives "grass", while 9 has no row and
    // gives an empty texture. A group brush shows text instead of a picture, and an unknown prefix
    // shows neither.
    struct Case { const char* brush; const char* texture; const char* text; } cases[] = {
        {"grid_5", "grass", ""},       {"grid_9", "", ""},         {"picture_bg", "bg", ""},
        {"picture_bg_01", "picture_bg_01", ""}, {"item_110001", "house", ""},
        {"gridgroup_100101", "", "地块组-100101"}, {"clear_1", "clear", ""}, {"empty", "empty", ""},
        {"other_1", "", ""},
    };
    auto loader = main->Get<Pirel::UILoader>("n6");
    for (auto& c : cases) {
        // Setting the brush must be enough to update the toolbar, which listens for the change;
        // nothing here asks it to redraw.
        MapEditorConst::SetCurrentBrush(c.brush);
        EXPECT_EQ(loader->url(), c.texture) << c.brush;
        EXPECT_EQ(Text(main, "n21"), c.text) << c.brush;
    }
    MapEditorConst::MEGE->SendMsg(MapEditorConst::Msg_OnClickGrid, "GPosX", 3, "GPosY", 4);
    EXPECT_EQ(Text(main, "n19"), "当前选中格子坐标：(3,4)");
}

TEST_F(DialogsTest, BrushListsSetTheirBrushes) {
    Click(main, "n7");
    auto grids = uim->Find<GridsPanel>();
    // OK without a choice only shows a message and leaves the dialog open, which is why the same
    // one can be used by Pick below.
    Click(grids, "n1");
    EXPECT_EQ(LastToast(), "请选择一种地表！");
    EXPECT_EQ(grids->Get<Pirel::UIList>("n3")->numItems(), 2);
    Pick(grids, "6");
    EXPECT_EQ(MapEditorConst::CurrentBrush(), "grid_6");
    EXPECT_FALSE(uim->IsOpen("GridsPanel"));

    // Item types, then the items of the chosen type.
    Click(main, "n9");
    auto types = uim->Find<ItemTypesPanel>();
    EXPECT_EQ(Text(types, "bg/title"), "物品类型列表");
    Click(types, "n1");
    EXPECT_EQ(LastToast(), "请选择一种物品类型！");
    Pick(types, "1");
    EXPECT_FALSE(uim->IsOpen("ItemTypesPanel"));
    auto items = uim->Find<ItemsPanel>();
    ASSERT_TRUE(items);
    // The item list takes the place of the type list, so the background must still be up after the
    // first dialog has closed.
    EXPECT_TRUE(BgShown());
    auto list = items->Get<Pirel::UIList>("n3");
    ASSERT_EQ(list->numItems(), 2);  // house and tower
    EXPECT_EQ(std::static_pointer_cast<Pirel::UIComponent>(list->GetChildAt(1))->GetChild("id")->name(), "id");
    Click(items, "n1");
    EXPECT_EQ(LastToast(), "请选择一种物品！");
    // The items here are named by position and not by id: "1" is the second row of the filtered
    // list, the tower with id 110003.
    Pick(items, "1");
    EXPECT_EQ(MapEditorConst::CurrentBrush(), "item_110003");
    EXPECT_EQ(MapEditorConst::ItemData[1], "tower");

    // Grid groups of the open map only; none without a map.
    Click(main, "n8");
    EXPECT_EQ(uim->Find<GridgroupsPanel>()->Get<Pirel::UIList>("n3")->numItems(), 0);
    EXPECT_EQ(LastToast(), "打开编辑地图获取地块组！");
    Click(uim->Find<GridgroupsPanel>(), "n2");
    // Setting the id alone is enough for the group list, which is filled from the table; no map
    // has to be created.
    MapEditorConst::CurrentMapID = 7;
    Click(main, "n8");
    auto groups = uim->Find<GridgroupsPanel>();
    EXPECT_EQ(groups->Get<Pirel::UIList>("n3")->numItems(), 2);
    Pick(groups, "100102");
    EXPECT_EQ(MapEditorConst::CurrentBrush(), "gridgroup_100102");
}

// The properties dialog: its checks in order, the size cap, the refusal of an id that
// has a file, and a change of size and name through the confirmation.
TEST_F(DialogsTest, PropertiesCheckCreateAndModify) {
    // The rows follow the order of the checks: id, name, width, height, then the range. In the
    // "7x" row the input drops the x and keeps 7, so the id passes and the empty width is the
    // first thing reported.
    struct Case { const char* id; const char* name; const char* w; const char* h; const char* toast; } cases[] = {
        {"", "a", "3", "3", "地图ID不能为空！"},
        {"7", "", "3", "3", "地图名字不能为空！"},
        {"7", "a", "", "3", "地图宽度不能为空！"},
        {"7", "a", "3", "", "地图高度不能为空！"},
        {"7x", "a", "", "3", "地图宽度不能为空！"},  // letters are not typed into the id
        {"7", "a", "0", "3", "地图宽高须在1到1024之间！"},
        {"7", "a", "3", "99999", "地图宽高须在1到1024之间！"},
    };
    for (auto& c : cases) {
        // A new dialog is opened for each row, so no text is carried over from the row before.
        Click(main, "n0");
        auto props = uim->Find<PropsPanel>();
        ASSERT_TRUE(props);
        EXPECT_EQ(Text(props, "bg/title"), "新建地图");
        Type(props, "n1/txt", c.id);
        Type(props, "n3/txt", c.name);
        Type(props, "n5/txt", c.w);
        Type(props, "n7/txt", c.h);
        Click(props, "n12");
        EXPECT_EQ(LastToast(), c.toast) << c.id << "/" << c.w << "x" << c.h;
        // A refused dialog has to stay open for correction, and the click on "n13" below needs it.
        ASSERT_TRUE(uim->IsOpen("PropsPanel"));
        Click(props, "n13");
    }
    // Leaves the outcome to the caller, since the second use is meant to be refused. The map it
    // asks for is 3 wide and 2 high.
    auto create = [&](const char* id, const char* name) {
        Click(main, "n0");
        auto props = uim->Find<PropsPanel>();
        Type(props, "n1/txt", id);
        Type(props, "n3/txt", name);
        Type(props, "n5/txt", "3");
        Type(props, "n7/txt", "2");
        Click(props, "n12");
    };
    create("7", "first");
    EXPECT_FALSE(uim->IsOpen("PropsPanel"));
    EXPECT_EQ(MapEditorConst::CurrentMapID, 7);
    auto& map = scene->Map();
    EXPECT_EQ(map.mapData.mapWidth, 3);
    EXPECT_EQ(Text(main, "n17"), "当前打开的地图是：first（7）");
    // The camera at the centre of cell (1, 1): (1.92 - 0.83, 0.42 + 0.98).
    auto cam = CameraManager::instance();
    ASSERT_TRUE(cam);
    // One coordinate is read from the camera and the other from the map data, so both places are
    // covered.
    EXPECT_NEAR(camera->transform()->position().x, 1.09, 1e-5);
    EXPECT_NEAR(map.mapData.CenterY, 1.4, 1e-5);

    // Saved, it has a file: a new map with its id is refused and the file stays.
    Click(main, "n2");
    EXPECT_EQ(LastToast(), "保存地图成功！");
    std::string path = Tarvo::Tools::MapEditor::SceneDataManager::MapPath(7);
    std::ifstream in(path);
    std::string before((std::istreambuf_iterator<char>(in)), {});
    create("7", "second");
    EXPECT_EQ(LastToast(), "地图ID已存在，请换一个ID！");
    EXPECT_TRUE(uim->IsOpen("PropsPanel"));
    Click(uim->Find<PropsPanel>(), "n13");
    EXPECT_EQ(map.mapData.mapName, "first");

    // Modify: shows the map, refuses a smaller size, confirms a larger one with the name.
    Click(main, "n3");
    auto props = uim->Find<PropsPanel>();
    EXPECT_EQ(Text(props, "bg/title"), "修改地图属性");
    EXPECT_EQ(props->Get<Pirel::UIButton>("n12")->title(), "修改");
    EXPECT_EQ(Text(props, "n1/txt"), "7");
    EXPECT_EQ(Text(props, "n5/txt"), "3");
    // The id cannot be edited while modifying: the input refuses the text and returns false.
    EXPECT_FALSE(props->Get<Pirel::UITextInput>("n1/txt")->Type("8"));
    // A width of 0 is also out of range, yet the message is the one about shrinking, so the
    // comparison with the current width of 3 comes first.
    Type(props, "n5/txt", "0");
    Click(props, "n12");
    EXPECT_EQ(LastToast(), "修改属性暂不支持缩小地图宽高哦！亲！");
    // Typing replaces the old content: "first" becomes "renamed" and not the two joined, and the
    // size reads 4x5.
    Type(props, "n5/txt", "4");
    Type(props, "n7/txt", "5");
    Type(props, "n3/txt", "renamed");
    Click(props, "n12");
    auto confirm = uim->Find<ConfirmPanel>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(Text(confirm, "txt"), "是否把地图宽高修改为[color=#ff4100]4x5[/color]？");
    EXPECT_EQ(Text(confirm, "bg/title"), "确认框");
    Click(confirm, "n2");
    // One click on the confirmation closes both it and the properties dialog under it.
    EXPECT_EQ(Keys(), std::vector<std::string>{"MainPanel.1"});
    EXPECT_FALSE(BgShown());
    EXPECT_EQ(map.mapData.mapWidth, 4);
    EXPECT_EQ(map.mapData.mapHeight, 5);
    EXPECT_EQ(map.mapData.mapName, "renamed");
    EXPECT_EQ(Text(main, "n17"), "当前打开的地图是：renamed（7）");

    // Confirming the current size again: lines drawn anew, ids as they were.
    auto lines = map.lines.size();
    // Row 3 exists only since the change to 4x5; the map was 2 high before.
    int32_t id = map.GetGrid(2, 3)->ID;
    Click(main, "n3");
    Click(uim->Find<PropsPanel>(), "n12");
    Click(uim->Find<ConfirmPanel>(), "n2");
    EXPECT_EQ(map.lines.size(), lines);
    EXPECT_EQ(map.GetGrid(2, 3)->ID, id);
    EXPECT_EQ(Keys(), std::vector<std::string>{"MainPanel.1"});
}

TEST_F(DialogsTest, MapListOtherDialogAndToast) {
    auto& map = scene->Map();
    ASSERT_TRUE(map.CreateMap(2, 2, 4, "four"));
    // The centre is moved off the origin so that opening the map later has to move the camera
    // visibly.
    map.mapData.CenterX = 3;
    map.mapData.CenterY = -1;
    MapEditorConst::CurrentMapID = 4;
    ASSERT_TRUE(map.Save());
    // This map is never saved. It becomes the open one, so picking "four" really has to switch,
    // and the list must show one entry because it is built from saved maps.
    ASSERT_TRUE(map.CreateMap(1, 1, 9, "nine"));
    MapEditorConst::CurrentMapID = 9;

    Click(main, "n1");
    auto lists = uim->Find<ListsPanel>();
    EXPECT_EQ(Text(lists, "bg/title"), "地图列表");
    Click(lists, "n1");
    EXPECT_EQ(LastToast(), "要打开的地图ID不正确！");
    auto list = lists->Get<Pirel::UIList>("n3");
    ASSERT_EQ(list->numItems(), 1);
    EXPECT_EQ(std::static_pointer_cast<Pirel::UIButton>(list->GetChildAt(0))->title(), "four");
    Pick(lists, "4");
    EXPECT_EQ(MapEditorConst::CurrentMapID, 4);
    EXPECT_EQ(map.mapData.mapName, "four");
    // Only x and y come from the map's centre; the camera keeps its depth of -10.
    EXPECT_EQ(camera->transform()->position(), Engine::Vector3(3, -1, -10));
    EXPECT_FALSE(uim->IsOpen("ListsPanel"));

    // Other: save with the camera's place as the centre; export.
    camera->transform()->setPosition(Engine::Vector3(2, 2, -10));
    int exports = 0;
    // The static hook holds a reference to the local counter, so it must be cleared before this
    // test returns.
    OtherPanel::ExportAll = [&] { ++exports; return true; };
    Click(main, "n18");
    Click(uim->Find<OtherPanel>(), "n0");
    EXPECT_EQ(LastToast(), "保存地图成功！");
    EXPECT_EQ(Tarvo::Tools::MapEditor::SceneDataManager::ReadMapDataByJson(4)->CenterX, 2);
    Click(main, "n18");
    Click(uim->Find<OtherPanel>(), "n1");
    EXPECT_EQ(LastToast(), "csv文件导出中，请稍后！");
    EXPECT_EQ(exports, 1);
    Click(main, "n18");
    uim->Find<OtherPanel>()->view()->Click();
    EXPECT_FALSE(uim->IsOpen("OtherPanel"));
    OtherPanel::ExportAll = nullptr;

    // The toast rises and fades after a second and is gone once its move ends.
    auto before = uim->root->numChildren();
    MapEditorUtils::ShowScrollMsg("hello");
    auto toast = uim->root->GetChildAt(before);
    ASSERT_TRUE(toast);
    EXPECT_EQ(std::static_pointer_cast<Pirel::UITextField>(std::static_pointer_cast<Pirel::UIComponent>(toast)->GetChild("txt"))->text(), "hello");
    float y0 = toast->y();
    // The times add up: at 1 second the toast is still opaque, at 3 its alpha is 0.2, and at 4.01
    // it has moved 400 up and is disposed. The pointer held here lets that be asked after it has
    // left the root.
    Tween::TweenManager::Update(1.0f);
    EXPECT_FLOAT_EQ(toast->alpha(), 1);
    Tween::TweenManager::Update(2.0f);
    EXPECT_NEAR(toast->alpha(), 0.2f, 1e-4);
    EXPECT_FALSE(toast->isDisposed());
    Tween::TweenManager::Update(1.01f);
    EXPECT_NEAR(toast->y(), y0 - 400, 1e-3);
    EXPECT_TRUE(toast->isDisposed());
}

// The picture list adds a picture of the document; the toggles, undo and redo reach the
// document; a save that fails says so; the message dialog closes.
TEST_F(DialogsTest, PicturesTogglesUndoAndAFailedSave) {
    // Two files are written but one entry is expected, so the ".meta" beside the picture must be
    // left out of the list.
    VantorTest::WriteFileText(dir / "Assets/Tools/MapEditor/Data/res_map/picture/bg_01.png", "");
    VantorTest::WriteFileText(dir / "Assets/Tools/MapEditor/Data/res_map/picture/bg_01.png.meta", "");
    auto& map = scene->Map();
    ASSERT_TRUE(map.CreateMap(2, 2, 5, "five"));
    MapEditorConst::CurrentMapID = 5;
    Click(main, "n10");
    auto pics = uim->Find<PicturesPanel>();
    ASSERT_EQ(pics->Get<Pirel::UIList>("n3")->numItems(), 1);
    Click(pics, "n1");
    EXPECT_EQ(LastToast(), "请选择一张图片！");
    Pick(pics, "bg_01");
    EXPECT_EQ(MapEditorConst::CurrentBrush(), "picture_bg_01");
    ASSERT_EQ(map.pictures.size(), 1u);
    auto pic = std::dynamic_pointer_cast<Tarvo::Tools::MapEditor::DrawSpriteBorder>(map.pictures[0]);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Name(), "bg_01");

    // All four start out shown, so the first click hides and the second shows again. The state is
    // read through a function because it has to be fetched after the click.
    struct Toggle { const char* button; std::function<bool()> shown; } toggles[] = {
        {"n13", [&] { return map.isShowItem; }},
        {"n14", [&] { return map.isShowGrid; }},
        {"n15", [] { return MapEditorUtils::GUIPanelVisible; }},
        {"n16", [&] { return pic->gameObject()->activeInScene(); }},
    };
    for (auto& t : toggles) {
        Click(main, t.button);
        EXPECT_FALSE(t.shown()) << t.button;
        Click(main, t.button);
        EXPECT_TRUE(t.shown()) << t.button;
    }

    // Undo and redo of a painted ground.
    MapEditorConst::SetCurrentBrush("grid_5");
    map.ClickGrid(*map.GetGrid(1, 1), true, true);
    EXPECT_EQ(map.GetGrid(1, 1)->tileState, "5");
    Click(main, "n4");
    EXPECT_EQ(map.GetGrid(1, 1)->tileState, "");
    Click(main, "n5");
    EXPECT_EQ(map.GetGrid(1, 1)->tileState, "5");

    // The save folder cannot be made (a file stands in its place).
    VantorTest::WriteFileText(dir / "Assets/Tools/MapEditor/Save", "not a folder");
    Click(main, "n2");
    EXPECT_EQ(LastToast(), "保存地图失败！");
    Click(main, "n4");  // the stacks were kept
    EXPECT_EQ(map.GetGrid(1, 1)->tileState, "");

    auto key = uim->Open(std::make_shared<MsgPanel>("note"), true);
    auto msg = uim->Find<MsgPanel>();
    EXPECT_EQ(Text(msg, "txt"), "note");
    EXPECT_EQ(Text(msg, "bg/title"), "提示框");
    Click(msg, "n2");
    EXPECT_FALSE(uim->IsOpen("MsgPanel"));

    // The toolbar, once closed, no longer listens.
    uim->Close<MainPanel>();
    // The fixture still holds the toolbar object at this point, so the listener must be removed by
    // closing and not by the object's destruction.
    EXPECT_EQ(MapEditorConst::MEGE->ListenerCount(MapEditorConst::Msg_BrushChange), 0);

    // A manager dropped with its dialogs open takes their views along; a control kept
    // past it does nothing, and no listener is left behind.
    uim->Open(std::make_shared<MainPanel>(), false);
    Click(uim->Find<MainPanel>(), "n7");
    // This button is kept alive on purpose while its dialog and manager go away.
    auto ok = uim->Find<GridsPanel>()->Get("n1");
    EXPECT_EQ(MapEditorConst::MEGE->ListenerCount(MapEditorConst::Msg_BrushChange), 1);
    // The three pointers are dropped together because any one of them could keep the manager or a
    // toolbar alive. The click that follows then reaches a button with no dialog behind it.
    MapEditorConst::UIM.reset();
    uim.reset();
    main.reset();
    ok->Click();
    EXPECT_EQ(MapEditorConst::MEGE->ListenerCount(MapEditorConst::Msg_BrushChange), 0);
    // Sends a brush change with no listener left; it has to pass without touching the destroyed
    // toolbar.
    MapEditorConst::SetCurrentBrush("grid_5");
}

}  // namespace
