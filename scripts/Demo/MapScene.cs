// The map scene: the player puts three seeds in a row; the board finds them as one
// cluster of equal items, they merge into the next item, the merge drops an item from
// its drop-table set onto the nearest empty cell, and the locked group opens. The board
// is logged as text before and after, then drawn on the 2D stage for a number of frames.
using System;
using System.Collections.Generic;
using System.Text;
using Engine;
using Vantor.Sys;
using Zelk.Tarvo.Data;
using Zelk.Tarvo.Data.Drop;
using Zelk.Tarvo.Demo;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo {

public static class MapScene {
    public static void OnAwake() { Log.Info("[Demo] MapScene.OnAwake"); }

    public static void OnStart() {
        Log.Info("[Demo] MapScene.OnStart");
        MergeMap map = DemoGame.Map;
        if (map == null) {
            Log.Error("[Demo] The map scene has no board");
            Engine.Application.Quit();
            return;
        }
        BoardText.Log("before", map);
        const int seed = 1;
        ItemData seedData;
        MergeGrid merged = MergeThree(map, seed, new int[] { 2, 2, 4, 2, 3, 2 }, out seedData);
        if (merged != null) Drop(map, merged, seedData);
        OpenLockedGroup(map);
        BoardText.Log("after", map);
        // The board stays on screen for a while (a window or a screenshot shows it); a
        // headless run at full speed passes those frames in a few milliseconds.
        if (BoardView.Show(map)) BoardView.After(ShownFrames, Quit);
        else Quit();
    }

    // How many frames the board is shown before the game quits.
    public const int ShownFrames = 150;

    static void Quit() {
        Log.Info("[Demo] The merge game ran; quitting");
        Engine.Application.Quit();
    }

    public static void OnDestroy() { Log.Info("[Demo] MapScene.OnDestroy"); }

    // Puts an item of that id on each cell (x, y pairs), the last one last; merges the
    // cluster it makes into the next item on the last cell. Returns that cell, or null;
    // `data` is the item's record (null when the table has none).
    static MergeGrid MergeThree(MergeMap map, int itemID, int[] cells, out ItemData data) {
        data = DemoGame.Item(itemID);
        if (data == null) {
            Log.Error("[Demo] The item table has no item " + itemID);
            return null;
        }
        MergeGrid last = null;
        for (int i = 0; i + 1 < cells.Length; i += 2) {
            last = map.GetGrid(cells[i], cells[i + 1]);
            if (!MapUtils.IsEmptyGrid(last)) {
                Log.Error("[Demo] Cannot put a " + data.Name + " on " + last);
                return null;
            }
            DemoGame.Place(last, itemID);
        }
        Log.Info("[Demo] Placed 3 " + data.Name + " at " + Cells(map.FindItems(itemID), map));

        List<Dictionary<string, object>> clusters = map.FindAdjacentItemsByCount(3, itemID, 0);
        if (clusters.Count != 1) {
            Log.Error("[Demo] Expected one cluster of " + data.Name + ", found " + clusters.Count);
            return null;
        }
        Dictionary<string, object> cluster = clusters[0];
        Log.Info("[Demo] Found " + clusters.Count + " cluster of " + cluster.Count + " " + data.Name + ": " + Cells(cluster, map));
        ItemData next = DemoGame.Item(data.MergeTo);
        if (next == null) {
            Log.Error("[Demo] " + data.Name + " merges into nothing");
            return null;
        }
        foreach (MergeGrid cell in map.AllGrids())
            if (cell.Item != null && cluster.ContainsKey(((DemoItem)cell.Item).ID)) cell.ClearItem();
        DemoGame.Place(last, next.ID);
        Log.Info("[Demo] Merged " + cluster.Count + " " + data.Name + " into a " + next.Name + " at " + last);
        return last;
    }

    // What merging `from` drops, from its drop-table set (its table, then a fill to one
    // drop at least), each on the empty open cell nearest to the merge.
    static void Drop(MergeMap map, MergeGrid at, ItemData from) {
        if (string.IsNullOrEmpty(from.DropItems)) return;
        DropTableSet set = new DropTableSet()
            .Add(from.DropItems, from.DropRandom, from.DropTimes)
            .AddFill(from.DropItems, from.DropRandom, 1);
        Log.Info("[Demo] Drop set of " + from.Name + ": " + string.Join(",", set.ItemList().Result()));
        int[] drops = set.Execute().Result(ParseId);
        foreach (int id in drops) {
            MergeGrids spot = map.FindNearEmptyGrids(at.MPos, Vector2Int.one);
            ItemData item = DemoGame.Item(id);
            if (spot == null || item == null) {
                Log.Error("[Demo] No place for the drop " + id);
                continue;
            }
            DemoGame.Place(spot.FirstGrid, id);
            Log.Info("[Demo] The merge dropped a " + item.Name + " at " + spot.FirstGrid);
        }
    }

    static int ParseId(string name) {
        int id;
        return int.TryParse(name, out id) ? id : 0;
    }

    // Opens the first group that is not open and lets the board open what it reaches.
    static void OpenLockedGroup(MergeMap map) {
        MergeGridGroup group = null;
        foreach (MergeGrid cell in map.AllGrids())
            if (group == null && cell.Group != null && cell.Group.State != MergeGridGroupState.Open) group = cell.Group;
        if (group == null) return;
        group.State = MergeGridGroupState.Open;
        MergeGrid[] opened = map.CheckState();
        int[] closed = map.FindPosWithState(MergeGridState.Close);
        var left = new List<string>();
        for (int i = 0; i + 1 < closed.Length; i += 2) left.Add(map.GetGrid(closed[i], closed[i + 1]).ToString());
        Log.Info("[Demo] Opened group " + group.ID + ": " + opened.Length + " cells opened, " +
                 (left.Count == 0 ? "none" : string.Join(",", left.ToArray())) + " still closed");
    }

    // The cells of the items of a table, in board order.
    static string Cells(Dictionary<string, object> items, MergeMap map) {
        var cells = new List<string>();
        foreach (MergeGrid cell in map.AllGrids())
            if (cell.Item != null && items.ContainsKey(((DemoItem)cell.Item).ID)) cells.Add(cell.ToString());
        return string.Join(",", cells.ToArray());
    }
}

}

namespace Zelk.Tarvo.Demo {

// The board as text, top row first: ' ' no cell, '#' closed, '.' open and empty, an
// item's letter (upper case on a closed cell).
public static class BoardText {
    public static string[] Rows(MergeMap map) {
        var rows = new string[map.Height];
        for (int y = map.Height - 1; y >= 0; --y) {
            var sb = new StringBuilder();
            for (int x = 0; x < map.Width; ++x) {
                MergeGrid cell = map.GetGrid(x, y);
                bool open = cell != null && cell.State == MergeGridState.Open;
                DemoItem item = cell != null ? cell.Item as DemoItem : null;
                if (cell == null) sb.Append(' ');
                else if (item != null) sb.Append(open ? item.Data.Glyph.ToLower() : item.Data.Glyph.ToUpper());
                else sb.Append(open ? '.' : '#');
            }
            rows[map.Height - 1 - y] = sb.ToString();
        }
        return rows;
    }

    public static void Log(string when, MergeMap map) {
        Vantor.Sys.Log.Info("[Demo] Board " + when + ":");
        string[] rows = Rows(map);
        for (int i = 0; i < rows.Length; ++i) Vantor.Sys.Log.Info("[Demo]   " + (map.Height - 1 - i) + " |" + rows[i] + "|");
    }
}

}
