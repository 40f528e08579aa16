// The board on the 2D stage: one sprite per cell (the ground tile, darker on a closed
// cell; a hole stays empty) and one per item (its kind's picture), the board centred
// on a stage 540 units wide. The pictures come from the UI package ("board_ground",
// "board_item_<kind>").
using System;
using System.Collections.Generic;
using Engine;
using Vantor.Kandu.Core;
using Vantor.Kandu.D2;
using Vantor.Sys;
using Zelk.Tarvo.Data;
using Zelk.Tarvo.Game;

namespace Zelk.Tarvo.Demo {

public static class BoardView {
    public const float StageWidth = 540;
    public const float Cell = 60;
    public const float ItemSize = 48;

    static readonly Color ClosedTint = new Color(0.45f, 0.45f, 0.45f, 1);
    static readonly Dictionary<string, Sprite> pictures = new Dictionary<string, Sprite>();
    static GameNode board;

    // The stage point of a cell's centre: row 0 at the bottom, the board in the middle of
    // a stage that high.
    public static Vector2 CellCentre(MergeMap map, float stageHeight, int x, int y) {
        float left = (StageWidth - map.Width * Cell) / 2;
        float top = (stageHeight - map.Height * Cell) / 2;
        return new Vector2(left + (x + 0.5f) * Cell, top + (map.Height - 1 - y + 0.5f) * Cell);
    }

    // Draws the board (again: the old sprites go). Returns false when the stage or a
    // picture is missing (logged).
    public static bool Show(MergeMap map) {
        GameStage stage = GameStage.Current;
        if (stage == null || stage.Camera == null) {
            Log.Error("[Demo] The 2D stage has no camera; the board is not drawn");
            return false;
        }
        // The start-up screen's views are drawn over the stage: the board takes their place.
        Pirel.UIComponent loading = GameConst.UILoadingLayer;
        if (loading != null) loading.visible = false;
        stage.Resize(new FixedWidthScreenAdapter(StageWidth));
        float height = stage.Area.DstRect.height;
        if (board != null) stage.RemoveChild(board);
        board = new GameNode("board");
        stage.AddChild(board);
        int cells = 0, items = 0;
        bool ok = true;
        for (int y = 0; y < map.Height; ++y) {
            for (int x = 0; x < map.Width; ++x) {
                MergeGrid cell = map.GetGrid(x, y);
                if (cell == null) continue;
                Vector2 at = CellCentre(map, height, x, y);
                GameSprite tile = Add("cell_" + x + "_" + y, "board_ground", at, Cell);
                if (tile == null) { ok = false; continue; }
                ++cells;
                bool open = cell.State == MergeGridState.Open;
                if (!open) tile.Color = ClosedTint;
                DemoItem item = cell.Item as DemoItem;
                if (item == null) continue;
                GameSprite pic = Add("item_" + x + "_" + y, "board_item_" + item.Data.Type, at, ItemSize);
                if (pic == null) { ok = false; continue; }
                ++items;
                if (!open) pic.Color = ClosedTint;
            }
        }
        if (ok) Log.Info("[Demo] Board on the stage: " + cells + " cells, " + items + " items");
        else Log.Error("[Demo] The board is drawn only in part: " + cells + " cells, " + items + " items");
        return ok;
    }

    static GameSprite Add(string name, string picture, Vector2 at, float size) {
        Sprite image = Picture(picture);
        if (image == null) return null;
        var sprite = new GameSprite(name, false);
        sprite.Image = image;
        sprite.Size = new Vector2(size, size);
        sprite.Pos = at;
        board.AddChild(sprite);
        return sprite;
    }

    static Sprite Picture(string name) {
        Sprite s;
        if (pictures.TryGetValue(name, out s)) return s;
        Texture2D tex = GameConst.Res != null ? GameConst.Res.LoadTexture2DData(name) : null;
        s = tex != null ? Sprite.Create(tex, new Rect(0, 0, tex.width, tex.height), new Vector2(0.5f, 0.5f)) : null;
        if (s == null) Log.Error("[Demo] The UI package has no picture " + name);
        pictures[name] = s;
        return s;
    }

    // Calls `then` after the board has been on screen for that many frames.
    public static void After(int frames, Action then) {
        int left = frames;
        ObjectBus.Add(new OnFrameProxy(() => {
            if (--left > 0) return 0;
            then();
            return -1;
        }, "demo board"));
    }
}

}
