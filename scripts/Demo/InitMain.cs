// The demo game: the initial script assembly of "init.res". Main reads the game tables
// from the UI package into script records, builds the merge board of the first map (its
// cells, its unlock groups and its starting items) and loads the map scene, where the
// player merges three seeds (MapScene.cs).
using System;
using System.Collections.Generic;
using Engine;
using Vantor.Sys;
using Zelk.Tarvo.Data;
using Zelk.Tarvo.Demo;
using Zelk.Tarvo.Game;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo {

public static class InitMain {
    public static void Main() {
        Log.Info("[Demo] Zelk.Tarvo.InitMain.Main: the game's entry point runs (UCID " + GameConst.UCID +
                 ", run " + GameConst.Runs + ")");
        Pirel.UIComponent loading = GameConst.UILoadingLayer;
        Log.Info("[Demo] Loading screen: " + (loading != null ? loading.numChildren : 0) + " view(s) in " +
                 (loading != null ? loading.name : "no loading layer"));
        if (!DemoGame.Build()) {
            Log.Error("[Demo] The board could not be built; the game stops");
            Engine.Application.Quit();
            return;
        }
        GameScene.Load("MapScene", false);
    }
}

}

namespace Zelk.Tarvo.Demo {

// An item standing on a board cell: the board keys item tables by the entity's ID.
public class DemoItem {
    public DemoItem(ItemData data) {
        ID = GameUtils.TempID("item");
        Data = data;
    }
    public string ID { get; private set; }
    public ItemData Data { get; private set; }
}

// The running game: the tables and the board of the current map.
public static class DemoGame {
    public static SceneData Scene;
    public static Dictionary<object, object> Items;
    public static MergeMap Map;

    public static ItemData Item(int id) {
        object row;
        return Items != null && Items.TryGetValue(id, out row) ? (ItemData)row : null;
    }

    // Puts a new item of that id on the cell.
    public static DemoItem Place(MergeGrid cell, int itemID) {
        ItemData data = Item(itemID);
        if (cell == null || data == null) {
            Log.Error("[Demo] Cannot place item " + itemID + " on " + (cell != null ? cell.ToString() : "no cell"));
            return null;
        }
        var item = new DemoItem(data);
        cell.SetItem(item, itemID, data.Type);
        return item;
    }

    public static bool Build() {
        Dictionary<object, object> scenes = Tables.Read("data_scene", typeof(SceneData));
        Items = Tables.Read("data_item", typeof(ItemData));
        if (scenes == null || Items == null || scenes.Count == 0) return false;
        Scene = Tables.Sorted<SceneData>(scenes)[0];
        Dictionary<object, object> cells = Tables.Read("data_map_" + Scene.ID, typeof(MapCellData));
        if (cells == null || Scene.GridWidth <= 0 || Scene.GridHeight <= 0) return false;

        // Cells (x, y, ground, border bits, item template) and, per group, its cells as x, y
        // pairs; a group's type is the state it starts in.
        Map = new MergeMap(Scene.GridWidth, Scene.GridHeight);
        var data = new List<int>();
        var groupCells = new SortedDictionary<int, List<int>>();
        var groupTypes = new Dictionary<int, int>();
        foreach (MapCellData c in Tables.Sorted<MapCellData>(cells)) {
            if (c.X < 0 || c.Y < 0 || c.X >= Map.Width || c.Y >= Map.Height) {
                Log.Error("[Demo] Map cell " + c.ID + " at (" + c.X + "," + c.Y + ") lies outside the board");
                continue;
            }
            data.AddRange(new int[] { c.X, c.Y, c.BlockID, c.Side, c.ItemID });
            if (c.GroupID <= 0) continue;
            if (!groupCells.ContainsKey(c.GroupID)) {
                groupCells[c.GroupID] = new List<int>();
                groupTypes[c.GroupID] = c.GroupType;
            }
            groupCells[c.GroupID].AddRange(new int[] { c.X, c.Y });
        }
        Map.InitGrids(data.ToArray());
        foreach (KeyValuePair<int, List<int>> g in groupCells) {
            MergeGridGroup group = Map.InitGroup(g.Key, g.Value.ToArray());
            int type = groupTypes[g.Key];
            if (Enum.IsDefined(typeof(MergeGridGroupState), type)) {
                group.State = (MergeGridGroupState)type;
            } else {
                Log.Error("[Demo] Group " + g.Key + " has the unknown type " + type + "; it stays locked");
            }
            Log.Info("[Demo] Group " + g.Key + ": " + group.grids.Length + " cells, " + group.State);
        }

        // The cells of the open groups reachable from the map's centre open.
        Vector2Int centre = GameUtils.MPosToGPos(Scene.CenterX, Scene.CenterY);
        MergeGrid start = Map.GetGrid(centre);
        if (start == null || start.Group == null || start.Group.State != MergeGridGroupState.Open) {
            Log.Error("[Demo] The map's centre (" + centre.x + "," + centre.y + ") is no cell of an open group");
            return false;
        }
        Map.SetGridsState(MergeGridState.Open, new int[] { centre.x, centre.y });
        MergeGrid[] opened = Map.CheckState();
        Log.Info("[Demo] Board " + Map.Width + "x" + Map.Height + " of map " + Scene.ID + " \"" + Scene.Name + "\": " +
                 Map.AllGrids().Length + " cells, " + (opened.Length + 1) + " open from the centre " + start);

        // The starting items of the map table.
        int placed = 0;
        foreach (MergeGrid cell in Map.AllGrids())
            if (cell.ItemTpl > 0 && Place(cell, cell.ItemTpl) != null) ++placed;
        Log.Info("[Demo] " + placed + " starting items placed");
        return true;
    }
}

}
