// Reads an export back the way the game does: script records from each table through
// GameUtils.MakeScriptData, and the merge board built from the scene and map tables.
using System.Collections.Generic;
using System.Text;
using Vantor.Data;
using Vantor.Utils;
using Zelk.Tarvo.Data;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo.MapEditTest {

public class SceneRow {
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

public class MapRow {
    public int ID;
    public int X;
    public int Y;
    public int Side;
    public int BlockID;
    public int GroupID;
    public int ItemID;
    public int GroupType;
}

public class PictureRow {
    public int ID;
    public float X;
    public float Y;
    public float Width;
    public float Height;
    public string Resource;
}

public static class ReadBack {
    static CSVData Table(string path) {
        return new CSVData(IOUtils.ReadTextFile(path), 3, 0);
    }

    // One line for the map, then one per board cell in the board's order, then one per
    // picture: what the game has once it built the map from the tables.
    public static string Board(string folder, int mapId) {
        var scenes = GameUtils.MakeScriptData(Table(folder + "/data_scene.csv"), typeof(SceneRow), 0, typeof(int));
        var scene = (SceneRow)scenes[mapId];
        var sb = new StringBuilder();
        sb.Append(scene.Name + " " + scene.GridWidth + "x" + scene.GridHeight + " range " + scene.RangeMinX + ","
                  + scene.RangeMinY + " " + scene.RangeMaxX + "," + scene.RangeMaxY + "\n");

        var rows = GameUtils.MakeScriptData(Table(folder + "/data_map_" + mapId + ".csv"), typeof(MapRow), 0, typeof(int));
        var board = new MergeMap(scene.GridWidth, scene.GridHeight);
        var data = new List<int>();
        var groups = new Dictionary<int, List<int>>();
        var types = new Dictionary<int, int>();
        foreach (var v in rows.Values) {
            var r = (MapRow)v;
            data.AddRange(new int[] { r.X, r.Y, r.BlockID, r.Side, r.ItemID });
            if (r.GroupID == 0) continue;
            if (!groups.ContainsKey(r.GroupID)) groups[r.GroupID] = new List<int>();
            groups[r.GroupID].Add(r.X);
            groups[r.GroupID].Add(r.Y);
            types[r.GroupID] = r.GroupType;
        }
        board.InitGrids(data.ToArray());
        foreach (var g in groups) board.InitGroup(g.Key, g.Value.ToArray());
        foreach (var c in board.AllGrids()) {
            sb.Append("(" + c.X + "," + c.Y + ") id " + c.ID + " block " + c.Block + " side " + c.Side + " board "
                      + board.getGridShowState(c.X, c.Y) + " item " + c.ItemTpl);
            if (c.Group != null) sb.Append(" group " + c.Group.ID + " type " + types[c.Group.ID]);
            sb.Append("\n");
        }

        var pictures = GameUtils.MakeScriptData(Table(folder + "/data_picture_" + mapId + ".csv"), typeof(PictureRow), 0,
                                                typeof(int));
        foreach (var v in pictures.Values) {
            var p = (PictureRow)v;
            sb.Append("picture " + p.ID + " " + p.Resource + " at " + p.X + "," + p.Y + " size " + p.Width + "x" + p.Height + "\n");
        }
        return sb.ToString();
    }
}

}
