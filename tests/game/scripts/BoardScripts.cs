// Scripts that use the merge board and the drop tables: a board built from a CSV table,
// three equal items merged into one, and what the merge drops from a drop-table set.
// A failed check throws; the host's guarded call logs it and gives null.
using System;
using System.Collections;
using System.Collections.Generic;
using Engine;
using Vantor.Data;
using Vantor.Kandu;
using Zelk.Tarvo.Data;
using Zelk.Tarvo.Data.Drop;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo.ApiTest {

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

public static class Board {
    static void Check(bool ok, string what) { if (!ok) throw new Exception("check failed: " + what); }
    static Vector2Int P(int x, int y) { return new Vector2Int(x, y); }
    static bool Near(Vector2 a, Vector2 b) { return Math.Abs(a.x - b.x) < 1e-4f && Math.Abs(a.y - b.y) < 1e-4f; }

    // A 4x3 board from a CSV table (the map tables' columns, three header rows): the
    // bottom two rows are group 1, the top row group 2; three items of id 5 stand in the
    // bottom row.
    static MergeMap FromCsv(out MergeGridGroup g1, out MergeGridGroup g2) {
        string csv = "ID,X,Y,Side,BlockID,GroupID,ItemID\n" +
                     "int,int,int,int,int,int,int\n" +
                     "id,x,y,side,block,group,item\n";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                csv += (x + y * 4) + "," + x + "," + y + ",0,1," + (y == 2 ? 2 : 1) + "," + (y == 0 && x < 3 ? 5 : 0) + "\n";
        var table = new CSVData(csv, 3, 0);
        var map = new MergeMap(4, 3);
        var group1 = new List<int>();
        var group2 = new List<int>();
        for (int i = 0; i < table.Length; ++i) {
            int x = table.GetInt(i, "X"), y = table.GetInt(i, "Y");
            map.InitGrids(new int[] { x, y, table.GetInt(i, "BlockID"), table.GetInt(i, "Side"), table.GetInt(i, "ItemID") });
            (table.GetInt(i, "GroupID") == 1 ? group1 : group2).AddRange(new int[] { x, y });
        }
        g1 = map.InitGroup(1, group1.ToArray());
        g2 = map.InitGroup(2, group2.ToArray());
        return map;
    }

    public static string MergeThree() {
        MergeGridGroup g1, g2;
        MergeMap map = FromCsv(out g1, out g2);
        Check(map.Width == 4 && map.Height == 3 && map.ToIndex(1, 2) == 9 && map.ToPos(9) == P(1, 2), "size");
        Check(map.IsInside(P(3, 2)) && !map.IsInside(P(4, 0)) && map.NearGrid(P(7, -2)) == P(3, 0), "inside");
        Check(g1.ID == 1 && g1.grids.Length == 8 && map.GetGroup(2) == g2 && g2.State == MergeGridGroupState.Lock, "groups");

        // The first group opens from one open cell.
        g1.State = MergeGridGroupState.Open;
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

        // Items from the cells' item templates.
        int n = 0;
        Check(map.GetGrid(1, 1).State == MergeGridState.Open && map.GetGrid(1, 2).State == MergeGridState.Close, "cell states");
        map.GetGrid(3, 2).State = MergeGridState.Open;
        Check(map.FindPosWithState(MergeGridState.Open).Length == 18, "cell state set");
        foreach (MergeGrid cell in map.AllGrids())
            if (cell.ItemTpl > 0) cell.SetItem(new BoardItem("item-" + (n++), cell.ItemTpl), cell.ItemTpl, 1);
        Check(n == 3 && map.GetGrid(0, 0).ItemID == 5 && map.GetGrid(0, 0).ItemType == 1, "items placed");
        Check(map.GetGrid(0).X == 0 && map.GetGrid("item-6").ID == 6 && map.GetGrid(2, 0).ToString() == "Grid(2,0)", "lookups");
        Check(map.GetGrid(1, 0).Block == 1 && map.GetGrid(1, 0).Side == 0 && map.GetGrid(1, 0).Y == 0, "cell fields");

        // The three items of id 5 are one cluster.
        List<Dictionary<string, object>> clusters = map.FindAdjacentItemsByCount(3, 5, 0);
        Check(clusters.Count == 1 && clusters[0].Count == 3, "cluster");
        var first = (BoardItem)map.GetGrid(0, 0).Item;
        Dictionary<string, object> same = map.FindAdjacentItems(0, 0, 5, new BoardItem("other", 0));
        Check(same.Count == 3 && same["item-0"] == first, "adjacent");
        Check(map.FindAdjacentItems(0, 0, 5, first).Count == 0, "started on the excluded item");
        Check(map.FindItems(5).Count == 3 && map.FindItemsByType(1).Count == 3 && map.FindGridsWithItem(5).Count == 3, "item tables");
        Check(map.FindNearItem(5, P(3, 0)) == map.GetGrid(2, 0).Item && map.FindNearItemByType(1, P(0, 2)) == first, "nearest");

        // Merge: the three leave, one item of id 6 takes the first cell.
        foreach (object item in clusters[0].Values) Check(item is BoardItem, "entity kept");
        foreach (MergeGrid cell in map.AllGrids())
            if (cell.ItemID == 5) cell.ClearItem();
        map.GetGrid(0, 0).SetItem(new BoardItem("merged", 6), 6, 2);
        Check(map.FindItems(5).Count == 0 && map.FindItems(6).Count == 1 && !map.IsFillMap(), "merged");

        // The merge drops: a table, a fill to 4 names, a script table of bonuses, one star.
        var set = new DropTableSet().Add("coin|gem", "3|1", "1;2").AddFill("coin", "", 4).Add(new BonusTable());
        set = set.Add(new DropTable("star", "", 1, 1)).Add("dust", "", 0);
        DropTableSetResult drop = set.Execute();
        string[] names = drop.Result();
        Check(names.Length == 7 && names[4] == "bonus" && names[5] == "bonus" && names[6] == "star", "drops " + string.Join(",", names));
        var rename = new Hashtable();
        rename["coin"] = "gold";
        string[] replaced = drop.Replace(rename).Result();
        int[] lengths = drop.Result(s => s.Length);
        Check(Array.IndexOf(replaced, "coin") < 0 && lengths.Length == 7 && lengths[6] == 4, "replace");
        string[] all = set.ItemList().Result();
        Check(string.Join(",", all) == "coin,gem,bonus,star,dust", "item list " + string.Join(",", all));

        // The drop lands on the empty open cell nearest the merge.
        MergeGrids spot = map.FindEmptyGrids(P(0, 0), P(1, 1));
        Check(spot != null && spot.Count == 1 && spot.IsOpen && spot.Get(0) == spot.FirstGrid && spot.Items().Count == 0, "spot");
        Check(MapUtils.IsEmptyGrid(spot.FirstGrid) && !MapUtils.IsEmptyGrid(map.GetGrid(0, 0)), "empty rule");
        spot.FirstGrid.SetItem(new BoardItem("drop", 7), 7, 3);
        return "merged " + names.Length + " " + string.Join(",", replaced) + " at " + spot.FirstGrid;
    }

    // The members the merge above leaves out.
    public static string Footprints() {
        MergeGridGroup g1, g2;
        MergeMap map = FromCsv(out g1, out g2);
        g1.State = MergeGridGroupState.Open;
        map.SetGridsState(MergeGridState.Open, new int[] { 0, 0, 1, 0, 0, 1, 1, 1, 2, 1 });
        map.GetGrid(1, 1).SetItem(new BoardItem("b", 7), 7, 3);

        // Cells.
        MergeGrid c = map.GetGrid(P(1, 0));
        Check(c == map.GetGridWidthIndex(1) && c.GPos == P(1, 0) && c.Group == g1, "cell");
        c.Group = g2;
        Check(c.Group == g2, "group set");
        c.Group = g1;
        var go = new GameObject("tile-1");
        KanduExtension.PosXY(go, new Vector2(40, 0));
        Check(c.GO == null, "no tile");
        c.GO = go;
        Check(c.GO == go, "tile");
        map.GetGrid(0, 0).SetItem(new BoardItem("a", 7), 7, 3);
        c.SetItem(new BoardItem("c", 7), 7, 3);
        // With a tile object the cell is far away, so the other item is nearer.
        Check(map.FindNearItem(7, new Vector2(0, 0)) is BoardItem && ((BoardItem)map.FindNearItem(7, new Vector2(0, 0))).ID == "a", "near by world");
        Check(((BoardItem)map.FindNearItemByType(3, new Vector2(40, 0))).ID == "c", "near by type");
        c.ClearItem();
        map.GetGrid(0, 0).ClearItem();
        c.GO = null;

        // Groups and footprints.
        var lone = new MergeGridGroup(9);
        Check(lone.ID == 9 && lone.grids.Length == 0 && lone.CenterPos() == new Vector2(0, 0), "lone group");
        var two = new MergeGrids(map.GetGrid(0, 0));
        Check(two.Grid == map.GetGrid(0, 0) && two.Grids == null && Near(two.MPos, map.GetGrid(0, 0).MPos), "single footprint");
        two.Add(map.GetGrid(0, 0));
        two.Add(map.GetGrid(1, 0));
        Check(two.Grids.Length == 2 && two.Count == 2 && two.GPos == P(0, 0), "listed footprint " + two);
        Vector2 mid = new Vector2((map.GetGrid(0, 0).MPos.x + map.GetGrid(1, 0).MPos.x) / 2,
                                  (map.GetGrid(0, 0).MPos.y + map.GetGrid(1, 0).MPos.y) / 2);
        Check(Near(two.MPos, mid) && Near(two.FirstGridMPos, map.GetGrid(0, 0).MPos), "footprint positions");
        var empty = new MergeGrids();
        Check(empty.Count == 0 && empty.FirstGrid == null && empty.GPos == P(-1, -1) && empty.Items() == null, "empty footprint");
        Check(MergeMap.CloserGrid(P(3, 3), two, new MergeGrids(map.GetGrid(3, 2))).FirstGrid.X == 3, "closer");
        Check(MergeMap.CloserGrid(P(0, 0), null, two) == two, "closer with null");

        // Board lookups and searches.
        Check(map.Grids.Length == 12 && map.GetGrids(new int[] { 0, 0, 9, 9 })[1] == null, "cell lists");
        map.InitGrid(3, 2, 4, 1, 0);
        Check(map.GetGrid(3, 2).Block == 4 && map.GetGrid(3, 2).Group == null, "init grid");
        map.SetGrid(3, 2, null);
        Check(map.GetGrid(3, 2) == null && map.getGridShowState(3, 1) == 4 + 8, "set grid");
        Check(map.GetGrids(P(0, 0), P(2, 2)).Count == 4 && map.GetGrids(P(3, 1), P(1, 2)) == null, "footprint");
        Check(map.GetOpenGrids(0, 0, P(2, 2)) != null && map.GetOpenGrids(2, 0, P(2, 1)) == null, "open footprint");
        Check(map.GetGrids(P(0, 0), P(1, 2), g => g != null && g.Y < 2).Count == 2, "footprint rule");
        Check(map.GetEmptyGrids(P(0, 0), P(2, 1)) != null && map.GetEmptyGrids(P(0, 0), P(2, 2)) == null, "empty footprint");
        List<MergeGrids> ring = map.FindGrids(P(1, 1), P(1, 1), g => g != null, 1, false, true);
        Check(ring.Count == 12 && ring[0].ToString() == "Grids[(0,0)]", "ring " + ring.Count);
        Check(map.FindGrids(P(0, 0), P(1, 1), g => false, 2) == null, "nothing found");
        Check(map.FindEmptyGrids(P(1, 1), P(1, 1), 1) != null, "empty near");
        MergeGrids nearEmpty = map.FindNearEmptyGrids(map.GetGrid(1, 1).MPos, P(1, 1));
        Check(nearEmpty != null && nearEmpty.FirstGrid != map.GetGrid(1, 1), "near empty");
        Check(map.FindNearEmptyGrid(map.GetGrid(2, 1).MPos) == map.GetGrid(2, 1), "near empty cell");
        MergeGrids byItem = map.FindNearItemEmptyGrids(P(2, 1), 7, P(1, 1));
        Check(byItem != null && byItem.IsOpen && byItem.Items().Count == 0, "near item (grid)");
        Check(map.FindNearItemEmptyGrids(map.GetGrid(0, 0).MPos, 7, P(1, 1), 10, 3, false) != null, "near item (world)");
        Check(map.FindNearItemEmptyGrids(P(0, 0), 99, P(1, 1), 10, 3, false) == null, "no such item");
        Check(map.GetRandomGrid() != null && map.getGridShowState(0, 0) == 3, "random cell");
        // A rule that throws stops the search with its own error.
        string thrown = null;
        try {
            map.FindGrids(P(1, 1), P(1, 1), g => { throw new InvalidOperationException("bad rule"); });
        } catch (InvalidOperationException e) {
            thrown = e.Message;
        }
        Check(thrown == "bad rule", "rule error " + thrown);
        Check(map.FindEmptyGrids(P(1, 1), P(1, 1), 1) != null, "usable after a rule error");
        return "ok";
    }

    // Drop tables on their own.
    public static string Tables() {
        var dt = new DropTable();
        Check(dt.Execute(null).Count == 0 && dt.ItemList().Count == 0 && dt.ToString() == "DropTable, times=1-1, options=[]", "empty table");
        List<DropResult> some = new DropTable("a|b", "1|0", "3").Execute(new List<string> { "x" });
        Check(some.Count == 3 && some[0].Item == "a" && some[0].Count == 1, "table draws");
        var r = new DropResult("c", 3);
        Check(r.Item == "c" && r.Count == 3, "result");
        Check(new DropOptionA("old", 1, 0.5f).Type == "old", "option A");
        var set = new DropTableSet().Add("p|q", "1|1", 2).AddFill("q", "", 3);
        Check(set.Execute().Result().Length == 3 && set.ItemList().Result().Length == 2, "set");
        return "ok";
    }

    public static string BadScriptTable() {
        try {
            new DropTableSet().Add(new BadTable()).Execute();
        } catch (Exception e) {
            return "failed " + e.GetType().Name;
        }
        return "no failure";
    }
}

}
