// Script callers of the merge board, drop tables and path finding.
using System;
using System.Collections;
using System.Collections.Generic;
using Vantor.Data;
using Vantor.Kandu.Map;
using Zelk.Tarvo.Data;
using Zelk.Tarvo.Data.Drop;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo.Tests {

public class BoardItem {
    public BoardItem(string id, int kind) { ID = id; Kind = kind; }
    public string ID { get; private set; }
    public int Kind { get; private set; }
}

// A script drop table: one "bonus" for every two names dropped so far.
public class BonusTable : IDropTable {
    public List<DropResult> Execute(List<string> dropList = null) {
        var r = new List<DropResult>();
        int n = dropList == null ? 0 : dropList.Count / 2;
        if (n > 0) r.Add(new DropResult("bonus", n));
        r.Add(null);
        return r;
    }
    public List<string> ItemList() { return new List<string> { "bonus" }; }
}

// Declares the interface but returns the wrong kind of list.
public class BadTable : IDropTable {
    public List<DropResult> Execute(List<string> dropList = null) { return null; }
    public List<string> ItemList() { return null; }
}

public static class BoardScripts {
    static void Check(bool ok, string what) { if (!ok) throw new Exception("check failed: " + what); }

    // A 4x3 board from a CSV table; three items of id 5 in a row merge into one of id 6;
    // the merge drops from a table set onto an empty cell.
    public static string MergeThree() {
        string csv = "ID,X,Y,Side,BlockID,GroupID,ItemID\n" +
                     "int,int,int,int,int,int,int\n" +
                     "id,x,y,side,block,group,item\n";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                csv += (x * 3 + y) + "," + x + "," + y + ",0,1," + (y == 2 ? 2 : 1) + "," + (y == 0 && x < 3 ? 5 : 0) + "\n";
        var table = new CSVData(csv, 3, 0);
        var map = new MergeMap(4, 3);
        var group1 = new List<int>();
        var group2 = new List<int>();
        for (int i = 0; i < table.Length; ++i) {
            int x = table.GetInt(i, "X"), y = table.GetInt(i, "Y");
            map.InitGrids(new int[] { x, y, table.GetInt(i, "BlockID"), table.GetInt(i, "Side"), table.GetInt(i, "ItemID") });
            (table.GetInt(i, "GroupID") == 1 ? group1 : group2).AddRange(new int[] { x, y });
        }
        Check(map.Width == 4 && map.Height == 3 && map.ToIndex(1, 2) == 9 && map.IsInside(3, 2) && !map.IsInside(4, 0), "size");
        MergeGridGroup g1 = map.InitGroup(1, group1.ToArray());
        MergeGridGroup g2 = map.InitGroup(2, group2.ToArray());
        g1.State = MergeGridGroupState.Open;
        Check(g1.ID == 1 && g1.grids.Length == 8 && map.GetGroup(2) == g2 && g2.State == MergeGridGroupState.Lock, "groups");
        map.SetGridsState(MergeGridState.Open, new int[] { 0, 0 });
        MergeGrid[] opened = map.CheckState();
        Check(opened.Length == 7 && map.FindPosWithState(MergeGridState.Close).Length == 8, "CheckState " + opened.Length);
        Check(map.GetOpenGrids(1).Length == 16 && map.GetOpenGrids(9) == null, "open grids");
        g2.State = MergeGridGroupState.Open;
        Check(map.FindReliveGrids().Length == 8, "relive");
        map.FixedReliveGrids = new int[] { 3, 2 };
        Check(map.FixedReliveGrids[0] == 3, "fixed relive");
        map.SetGridsBlock(true, new int[] { 3, 1 });
        Check(map.FindBlockPos().Length == 2 && map.GetGrid(3, 1).IsBlock, "block");
        Check(map.FindAroundBlockGrids(3, 2).Count == 1, "around block");
        map.GetGrid(3, 1).IsBlock = false;

        // Items from the board's item templates.
        int n = 0;
        foreach (MergeGrid cell in map.AllGrids())
            if (cell.ItemTpl > 0) cell.SetItem(new BoardItem("item-" + (n++), cell.ItemTpl), cell.ItemTpl, 1);
        Check(n == 3 && map.GetGrid(0, 0).ItemID == 5 && map.GetGrid(0, 0).ItemType == 1, "items placed");
        Check(map.GetGrid(0).X == 0 && map.GetGrid("item-4").ID == 4 && map.GetGrid(2, 0).ToString() == "Grid(2,0)", "lookups");
        Check(map.GetGrid(1, 0).Block == 1 && map.GetGrid(1, 0).Side == 0 && map.GetGrid(1, 0).Y == 0, "cell fields");
        Dictionary<string, object>[] clusters = map.FindAdjacentItemsByCount(3, 5, 0);
        Check(clusters.Length == 1 && clusters[0].Count == 3, "cluster");
        var first = (BoardItem)map.GetGrid(0, 0).Item;
        Dictionary<string, object> same = map.FindAdjacentItems(0, 0, 5, new BoardItem("other", 0));
        Check(same.Count == 3 && same["item-0"] == first, "adjacent");
        Check(map.FindItems(5).Count == 3 && map.FindItemsByType(1).Count == 3, "item tables");
        Check(map.FindNearItem(5, 3, 0) == map.GetGrid(2, 0).Item && map.FindNearItemByType(1, 0, 2) == first, "nearest");

        // Merge: the three leave, one item of id 6 takes the first cell.
        foreach (MergeGrid cell in map.AllGrids())
            if (cell.ItemID == 5) cell.ClearItem();
        map.GetGrid(0, 0).SetItem(new BoardItem("merged", 6), 6, 2);
        Check(map.FindItems(5).Count == 0 && map.FindItems(6).Count == 1 && !map.IsFillMap(), "merged");

        // The merge drops: a table, a fill to 4, and a script table of bonuses.
        var set = new DropTableSet().Add("coin|gem", "3|1", "1;2").AddFill("coin", "", 4).Add(new BonusTable());
        set = set.Add(new DropTable("star", "", 1, 1)).Add("dust", "", 0);
        DropTableSetResult drop = set.Execute();
        string[] names = drop.Result();
        Check(names.Length == 7 && names[4] == "bonus" && names[5] == "bonus" && names[6] == "star", "drops " + string.Join(",", names));
        var map2 = new Hashtable();
        map2["coin"] = "gold";
        string[] replaced = drop.Replace(map2).Result();
        int[] lengths = drop.Result(s => s.Length);
        Check(Array.IndexOf(replaced, "coin") < 0 && lengths.Length == 7, "replace");
        string[] all = set.ItemList().Result();
        Check(string.Join(",", all) == "coin,gem,bonus,star,dust", "item list " + string.Join(",", all));
        var dt = new DropTable();
        Check(dt.Execute(null).Count == 0 && dt.ItemList().Count == 0 && dt.ToString() == "DropTable, times=1-1, options=[]", "empty table");
        List<DropResult> some = new DropTable("a|b", "1|0", "3").Execute(new List<string> { "x" });
        Check(some.Count == 3 && some[0].Item == "a" && some[0].Count == 1, "table draws");
        Check(new DropOptionA("old", 1, 0.5f).Type == "old", "option A");

        // The drop lands on an empty open cell near the merge.
        MergeGrids spot = map.FindEmptyGrids(0, 0, 1, 1, 0);
        Check(spot != null && spot.Count == 1 && spot.IsOpen && spot.Get(0) == spot.FirstGrid && spot.Items().Count == 0, "spot");
        Check(MapUtils.IsEmptyGrid(spot.FirstGrid) && !MapUtils.IsEmptyGrid(map.GetGrid(0, 0)), "empty rule");
        spot.FirstGrid.SetItem(new BoardItem("drop", 7), 7, 3);
        MergeGrids near = map.FindNearItemEmptyGrids(0, 0, 7, 1, 1, 10, 3, true);
        Check(near != null && map.GetEmptyGrids(near.FirstGrid.X, near.FirstGrid.Y, 1, 1) != null, "near item empty");
        MergeGrids[] all2 = map.FindGrids(1, 1, 1, 1, c => c != null, 1, false, true);
        Check(all2.Length == 12 && all2[0].ToString() == "Grids[(0,0)]", "ring " + all2.Length);
        Check(map.GetRandomGrid() != null && map.getGridShowState(0, 0) == 3 && map.GetGrid(0, 0).Group == g1, "misc");
        return "merged " + names.Length + " " + string.Join(",", replaced);
    }

    public static string BadScriptTable() {
        try {
            new DropTableSet().Add(new BadTable()).Execute();
        } catch (Exception e) {
            return "failed " + e.GetType().Name;
        }
        return "no failure";
    }

    public static string PathFinding() {
        var grid = new Grid(5, 5);
        Check(Grid.TYPE_4_DIR == 0 && Grid.TYPE_8_DIR == 1 && Grid.TYPE_X_DIR == 2, "rules");
        Check(Grid.COST_STRAIGHT == 1f && Grid.COST_DIAG > 1.41f && grid.width == 5 && grid.height == 5, "grid");
        grid.initLinks();
        Check(grid.type == 0, "type");
        grid.initLinks(Grid.TYPE_8_DIR);
        grid.changeWalkable(new int[] { 2, 0, 2, 1, 2, 2, 2, 3 }, false);
        var astar = new AStar(grid);
        astar.setStartNode(0, 0);
        astar.setEndNode(4, 0);
        Check(astar.findPath() && astar.grid == grid, "find");
        Node[] path = astar.path;
        astar.floyd();
        Node[] smooth = astar.floydPath;
        Check(path[0].x == 0 && path[path.Length - 1].x == 4 && smooth.Length < path.Length, "paths");
        Node end = path[path.Length - 1];
        Check(end.parent != null && end.g > 0 && end.f >= end.g && end.h == 0f && end.version > 1, "node fields");
        var fresh = new Node();
        fresh.walkable = false;
        grid.setNode(2, 4, fresh);
        Check(grid.getNode(2, 4) == fresh && fresh.x == 2 && fresh.ToString() == "Node(x:2,y:4)", "setNode");
        Check(!astar.findPath() && astar.path == null, "walled");
        grid.setWalkable(2, 4, true);
        grid.resetVersion();
        return "path " + path.Length + " smooth " + smooth.Length;
    }
}

}
