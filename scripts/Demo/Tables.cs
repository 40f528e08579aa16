// The demo's game tables, read from its UI package into script records. Each table has
// three header rows (column names, descriptions, types); the fields carry the column
// names, and GameUtils.MakeScriptData fills one record per data line, keyed by its ID.
using System;
using System.Collections.Generic;
using Vantor.Data;
using Vantor.Sys;
using Zelk.Tarvo.Game;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo.Demo {

// One map of the scene table "data_scene".
public class SceneData {
    public int ID;
    public string Name;
    public int GridWidth;
    public int GridHeight;
    public float RangeMinX;
    public float RangeMinY;
    public float RangeMaxX;
    public float RangeMaxY;
    public float CenterX;
    public float CenterY;
}

// One cell of a map table "data_map_<id>". ID is the map editor's row key; the board
// numbers its cells itself (X + Y * width). ItemID and GroupType may be empty (0).
public class MapCellData {
    public int ID;
    public int X;
    public int Y;
    public int Side;
    public int BlockID;
    public int GroupID;
    public int ItemID;
    public int GroupType;
}

// One item of the item table "data_item": what three of it merge into, and what such a
// merge drops (a drop table's item, weight and draw-count texts).
public class ItemData {
    public int ID;
    public string Name;
    public int Type;
    public string Glyph;
    public int MergeTo;
    public string DropItems;
    public string DropRandom;
    public string DropTimes;
}

public static class Tables {
    // The records of a table in the UI package, keyed by their int ID; null when the table
    // is missing.
    public static Dictionary<object, object> Read(string name, Type record) {
        string text = GameConst.Res != null ? GameConst.Res.LoadText(name) : null;
        if (text == null) {
            Log.Error("[Demo] The table " + name + " is missing from the UI package");
            return null;
        }
        Dictionary<object, object> rows = GameUtils.MakeScriptData(new CSVData(text, 3, 0), record, 0, typeof(int));
        Log.Info("[Demo] Table " + name + ": " + (rows != null ? rows.Count : 0) + " " + record.Name + " records");
        return rows;
    }

    // The records in ID order.
    public static List<T> Sorted<T>(Dictionary<object, object> rows) {
        var ids = new List<int>();
        foreach (object id in rows.Keys) ids.Add((int)id);
        ids.Sort();
        var list = new List<T>();
        foreach (int id in ids) list.Add((T)rows[id]);
        return list;
    }
}

}
