// Scripts that find paths on a grid: every member of the map folder's api list, with
// its result checked. A failed check throws; the host's guarded call logs it and gives null.
using System;
using Vantor.Kandu.Map;

namespace Zelk.Tarvo.MapTest {

public static class PathScripts {
    static void Check(bool ok, string what) { if (!ok) throw new Exception("check failed: " + what); }

    // A 5x5 grid with a wall in column 2 that leaves the top row open.
    public static string Everything() {
        var grid = new Grid(5, 5);
        Check(Grid.TYPE_4_DIR == 0 && Grid.TYPE_8_DIR == 1 && Grid.TYPE_X_DIR == 2, "rules");
        Check(Grid.COST_STRAIGHT == 1f && Grid.COST_DIAG > 1.41f && Grid.COST_DIAG < 1.42f, "costs");
        Check(grid.width == 5 && grid.height == 5, "size");
        grid.initLinks();
        Check(grid.type == Grid.TYPE_4_DIR, "default rule");
        grid.initLinks(Grid.TYPE_8_DIR);
        Check(grid.type == Grid.TYPE_8_DIR, "rule");
        grid.changeWalkable(new int[] { 2, 0, 2, 1, 2, 2, 2, 3 }, false);
        Check(!grid.getNode(2, 0).walkable && grid.getNode(2, 4).walkable, "walls");
        var astar = new AStar(grid);
        Check(astar.grid == grid, "grid");
        astar.setStartNode(0, 0);
        astar.setEndNode(4, 0);
        Check(astar.findPath(), "found");
        Node[] path = astar.path;
        Check(path[0].x == 0 && path[0].y == 0 && path[path.Length - 1].x == 4 && path[path.Length - 1].y == 0, "ends");
        astar.floyd();
        Node[] smooth = astar.floydPath;
        Check(smooth.Length < path.Length && smooth[0].x == 0 && smooth[smooth.Length - 1].x == 4, "smoothed");
        Node end = path[path.Length - 1];
        Check(end.parent != null && end.g > 0 && end.f >= end.g && end.h == 0f && end.version >= 1, "node fields");

        // A fresh search on the same grid still finds the path.
        var again = new AStar(grid);
        again.setStartNode(0, 0);
        again.setEndNode(4, 0);
        Check(again.findPath() && again.path.Length == path.Length, "fresh search");

        // A replaced node closes the gap in the wall.
        var fresh = new Node();
        fresh.walkable = false;
        grid.setNode(2, 4, fresh);
        Check(grid.getNode(2, 4) == fresh && fresh.x == 2 && fresh.y == 4 && fresh.ToString() == "Node(x:2,y:4)", "setNode");
        Check(!astar.findPath() && astar.path == null, "walled off");
        // The flag alone: the neighbours keep their links until they are rebuilt.
        grid.setWalkable(2, 4, true);
        Check(grid.getNode(2, 4).walkable && !astar.findPath(), "flag only");
        grid.initLinks(Grid.TYPE_8_DIR);
        grid.resetVersion();
        Check(astar.findPath() && astar.path.Length == path.Length, "open again");
        return "path " + path.Length + " smooth " + smooth.Length;
    }
}

}
