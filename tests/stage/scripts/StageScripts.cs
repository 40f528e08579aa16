using System;
using System.Collections.Generic;
using Assets.Libs.Vantor.D2;
using Engine;
using Vantor.Kandu.D2;
using Vantor.Kandu.UI;
using Vantor.Msg;

namespace Zelk.Tarvo.StageTest {

// A small stage built by a script: a draggable sprite and a plain one; every stage
// message is heard on the stage (they bubble up) and written down.
public static class DragScripts {
    static List<string> heard = new List<string>();
    static GameSprite a, b;

    static void Hear(MsgData msg) {
        GameNode self = Game2DExt.GetNode(msg, "self");
        Vector2 pos = Game2DExt.GetVector2(msg, "pos");
        string name = msg.Name.Substring(0, msg.Name.IndexOf('@'));
        heard.Add(name + "(" + (self == null ? "?" : self.Name) + ")");
        if (name == "DragStart" && self != a) heard.Add("wrong self");
        if (pos.x == 0 && pos.y == 0) heard.Add("no pos");
    }

    public static void Build(Texture2D tex) {
        heard.Clear();
        Sprite sp = Sprite.Create(tex, new Rect(0, 0, 100, 100), new Vector2(0.5f, 0.5f));
        a = new GameSprite("A");
        a.Image = sp;
        a.Pos = new Vector2(200, 300);
        a.CanDrag = true;
        b = new GameSprite("B");
        b.Image = sp;
        b.Pos = new Vector2(400, 600);
        GameStage stage = GameStage.Current;
        foreach (string m in new string[] { GameEvent.Click, GameEvent.DoubleClick, GameEvent.Down, GameEvent.Up,
                                            GameEvent.DragStart, GameEvent.DragEnd, GameEvent.DragMove,
                                            GameEvent.PointerIn, GameEvent.PointerMove, GameEvent.PointerOut })
            stage.AddListener(m, Hear);
    }

    // The messages heard, each kind once in a row, then where A is now.
    public static string Report() {
        var seq = new List<string>();
        foreach (string h in heard)
            if (seq.Count == 0 || seq[seq.Count - 1] != h) seq.Add(h);
        return string.Join("|", seq.ToArray()) + "|A at " + a.StagePos.x.ToString("0.000") + "," +
               a.StagePos.y.ToString("0.000");
    }
}

// Every stage member the api list names, each used once with its result checked.
public static class ApiScripts {
    static List<string> fails = new List<string>();
    static void Check(bool ok, string what) { if (!ok) fails.Add(what); }
    static bool Near(float a, float b) { return Math.Abs(a - b) < 1e-3f; }
    static int calls;
    static void Count(MsgData m) { calls++; }

    public static string Everything(Texture2D tex) {
        fails.Clear();
        GameStage stage = GameStage.Current;
        Check(stage.Name == "2DStage", "stage name");
        Check(stage.RenderLayer == 8, "render layer");
        Check(stage.Camera != null && stage.Camera.orthographicSize == 5 && stage.Camera.cullingMask == 1 << 8, "camera");
        GameArea area = stage.Area;
        Check(area != null && area.Width == 562.5f && area.Height == 1000, "area");
        Check(Near(area.RealX(0), -2.8125f) && Near(area.RealY(0), 5) && Near(area.RealOffsetY(100), -1), "area real");
        Check(Near(area.RealPos(new Vector2(562.5f, 1000)).y, -5) && Near(area.RealWidth(100), 1) && Near(area.RealHeight(100), 1), "area real 2");
        Check(Near(area.RealSize(new Vector2(100, 50)).y, 0.5f) && Near(area.RealOffsetX(100), 1) && Near(area.RealOffset(new Vector2(0, 100)).y, -1), "area real 3");
        Check(Near(area.SrcX(0), 281.25f) && Near(area.SrcY(0), 500) && Near(area.SrcPos(new Vector2(0, 5)).y, 0), "area src");
        Check(area.ToString().StartsWith("GameArea("), "area text");
        area.SrcRect = new Rect(0, 0, 10, 10);
        area.DstRect = new Rect(0, 0, 100, 100);
        Check(area.SrcRect.width == 10 && area.DstRect.width == 100, "area rects");
        var made = new GameArea(new Rect(0, 0, 1, 1), new Rect(0, 0, 100, 100));
        Check(Near(made.RealX(50), 0.5f), "new area");
        var fixedW = new FixedWidthScreenAdapter(720);
        Check(fixedW.Resolve(stage.Camera).Height == 1280, "fixed adapter");
        stage.Resize(fixedW);
        Check(stage.Size.x == 720, "resize fixed");
        stage.Resize(new DefaultScreenAdapter());
        Check(stage.Size.x == 562.5f, "resize default");
        Check(Near(stage.ScreenToStage(new Vector2(540, 960)).x, 281.25f), "screen to stage");
        Check(Near(stage.ScreenToWorld(new Vector2(540, 960)).x, 0), "screen to world");
        Check(Near(stage.StageToWorld(new Vector2(281.25f, 500)).y, 0), "stage to world");
        Check(stage.ZIndexCount() > 0, "zindex count");
        stage.AddTouchFilter("Hud");

        // Nodes: placement, tree, depth.
        var p = new GameDisplayNode("p");
        var k = new GameNode("k");
        p.AddChild(k);
        Check(k.Parent == p && p.ChildrenCount == 1 && p.GetChild("k") == k && p.GetChild(0) == k, "tree");
        Check(p.GetChildIndex(k) == 0 && k.Index == 0 && k.FullName == "p/k" && k.Stage == stage, "tree 2");
        p.Pos = new Vector2(100, 100);
        p.Scale = new Vector2(2, 2);
        p.Angle = 90;
        k.Pos = new Vector2(10, 0);
        Check(Near(k.StagePos.x, 100) && Near(k.StagePos.y, 120), "stage pos");
        k.StagePos = new Vector2(100, 120);
        Check(Near(k.X, 10) && Near(k.Y, 0), "stage pos back");
        Check(k.RealScale.x == 2 && Near(k.StageAngle, 90), "real scale");
        k.StageAngle = 100;
        Check(Near(k.Angle, 10), "stage angle");
        k.Size = new Vector2(5, 5);
        Check(k.StageSize.x == 10, "stage size");
        k.StageSize = new Vector2(20, 20);
        Check(k.Width == 10 && k.Height == 10, "stage size set");
        k.X = 1; k.Y = 2; k.Width = 3; k.Height = 4; k.ScaleX = 1; k.ScaleY = 1;
        Check(k.GetPos().x == 1 && k.GetSize().y == 4 && k.GetScale().x == 1 && k.ScaleY == 1, "local");
        k.SetPos(new Vector2(0, 0)); k.SetSize(new Vector2(2, 2)); k.SetScale(new Vector2(1, 1)); k.SetAngel(0);
        Check(k.GetAngle() == 0 && k.Size.x == 2 && k.Scale.y == 1, "local 2");
        Check(Near(k.StageToLocal(k.LocalToStage(new Vector2(3, 4))).x, 3), "local stage");
        Check(k.StageRect().width == 4 && k.Overlaps(k) > 0 && k.Overlaps(new Rect(-1000, -1000, 1, 1)) == 0, "rect");
        k.Name = "kk";
        Check(k.Name == "kk" && k.IsDirty, "name");
        k.Visible = false;
        Check(!k.Visible, "visible");
        k.Visible = true;
        k.CanDrag = true;
        Check(k.CanDrag, "drag");
        var q = new GameDisplayNode("q");
        q.Index = 0;
        Check(q.Index == 0 && q.Parent == null, "index");
        p.MoveChild(q, 5);
        Check(q.Parent == p && p.GetChildIndex(q) == 1, "move child");
        p.RemoveChild(q);
        Check(q.Parent == null, "remove child");
        q.Parent = p;
        Check(q.Parent == p, "parent set");
        q.KeepToStage();
        Check(q.Parent == null, "keep to stage");
        q.KeepToNode(p);
        Check(q.Parent == p, "keep to node");
        Check(GameNode.Find(-12345) == null && q.GO != null, "find");
        Check(stage.Find(new string[] { "2DStage", "p", "kk" }) == k, "stage find");
        Vector2 pp = p.Pos;
        Check(pp.x == 100, "pos");
        Check(q.ZIndex == -1, "zindex before refresh");

        // Messages.
        Action<MsgData> count = Count;
        q.AddListener("m", count);
        Check(q.HasListener("m") && q.HasListener("m", count) && q.ListenerCount("m") == 1, "listeners");
        p.AddListener("m", count);
        calls = 0;
        q.SendMsg(new MsgData("m"));
        Check(calls == 2, "bubbles " + calls);
        q.CancelMsg();
        q.RemoveListener("m", count);
        Check(!q.HasListener("m"), "removed");
        p.ClearAllListener();
        Check(!p.HasListener("m"), "cleared");

        // Tweens.
        Tween.Tweener t = q.DOMove(new Vector2(50, 50), 1);
        Check(t.IsActive && t.duration == 1, "tween");
        t.Kill(false);
        Check(!t.IsActive, "tween kill");
        q.DOSize(new Vector2(1, 1), 1).Kill(true);
        Check(q.Width == 1, "size tween");
        q.DOScale(new Vector2(2, 2), 1).Kill(true);
        Check(q.ScaleX == 2, "scale tween");
        q.DORotation(45, 1).Kill(true);
        Check(q.Angle == 45, "rotation tween");

        // Sprites.
        Sprite sp = Sprite.Create(tex, new Rect(0, 0, 256, 128), new Vector2(0.5f, 0.5f));
        Check(sp.rect.width == 256, "sprite");
        var s = new GameSprite("s", true);
        s.Image = sp;
        Check(s.Image == sp && s.Size.x == 256 && s.Size.y == 128, "image");
        s.SortingLayer = "Front";
        Check(s.SortingLayer == "Front", "sorting layer");
        s.Color = new Color(1, 0, 0, 1);
        Check(s.Color.r == 1 && s.Color.g == 0, "color");
        s.DOColor(new Color(0, 0, 1, 1), 1).Kill(true);
        Check(s.Color.b == 1, "color tween");
        Check(s.MouseEnabled && s.AutoCollider, "mouse");
        s.MouseEnabled = false;
        s.AutoCollider = false;
        Check(!s.MouseEnabled && !s.AutoCollider, "mouse off");
        Check(stage.FindUnderPoint(new Vector2(-100, -100)) == stage, "pick nothing");
        Check(stage.DragTarget == null, "no drag");

        k.Destroy();
        Check(k.IsDestroy && p.ChildrenCount == 1, "destroy");
        p.Destroy();
        q.Destroy();
        s.Destroy();
        return fails.Count == 0 ? "ok" : string.Join("; ", fails.ToArray());
    }
}
}
