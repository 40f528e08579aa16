using System;
using System.Collections.Generic;
using Engine;
using Tween;
using Vantor.Kandu.Entity;
using Vantor.Kandu.Entity.Com;
using Zelk.Tarvo.Com;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo.ApiTest {

// Every tween member and the game's tween helpers and movement components: Start sets
// them going, the host runs frames, Finish checks where they ended.
public static class MoveApi {
    static List<string> fails = new List<string>();
    static List<string> done = new List<string>();
    static void Check(bool ok, string what) { if (!ok) fails.Add(what); }

    static float f; static double d; static int i; static Color c; static Vector2 v2; static Vector3 v3;
    static int updates;
    static float gf; static Vector2 gv2; static Vector3 gv3;
    static GameObject moved, local, scaled, turned, straight, arc;
    static GameEntity mover;

    public static string Start() {
        fails.Clear(); done.Clear();
        f = 0; d = 0; i = 0; c = new Color(0, 0, 0, 0); v2 = new Vector2(0, 0); v3 = new Vector3(0, 0, 0); updates = 0;
        Tweener tf = Tweens.To(() => f, x => f = x, 10f, 0.5f).SetEase(Ease.Linear).SetLoops(1, LoopType.Restart)
            .SetDelay(0).OnUpdate(() => updates++).OnComplete(() => done.Add("f")).OnKill(() => done.Add("f killed"));
        Check(tf.duration == 0.5f && tf.loops == 1 && tf.elapsed == 0 && tf.IsActive && tf.IsPlaying, "duration/loops/elapsed");
        Tweens.To(() => d, x => d = x, 2.0, 0.5f);
        Tweens.To(() => i, x => i = x, 8, 0.5f);
        Tweens.To(() => c, x => c = x, new Color(1, 1, 1, 1), 0.5f);
        Tweens.To(() => v2, x => v2 = x, new Vector2(2, 4), 0.5f);
        Tweens.To(() => v3, x => v3 = x, new Vector3(1, 2, 3), 0.5f);

        float p = 0;
        Tweener paused = Tweens.To(() => p, x => p = x, 1f, 0.5f).Pause();
        Check(!paused.IsPlaying && paused.IsActive, "Pause");
        paused.Play();
        Check(paused.IsPlaying, "Play");
        float k = 0;
        Tweener killed = Tweens.To(() => k, x => k = x, 1f, 0.5f);
        killed.Kill();
        Check(!killed.IsActive && !killed.IsComplete && k == 0, "Kill");
        float e = 0;
        Tweener completed = Tweens.To(() => e, x => e = x, 1f, 0.5f);
        completed.Complete();
        Check(completed.IsComplete && e == 1, "Complete");

        moved = new GameObject("api_moved");
        local = new GameObject("api_local");
        scaled = new GameObject("api_scaled");
        turned = new GameObject("api_turned");
        Check(Tweens.MoveTo(moved, new Vector3(1, 2, 3), 0.5f) != null, "MoveTo");
        Check(Tweens.LocalMoveTo(local, new Vector3(3, 2, 1), 0.5f) != null, "LocalMoveTo");
        Check(Tweens.ScaleTo(scaled, new Vector3(2, 2, 2), 0.5f) != null, "ScaleTo");
        Check(Tweens.RotateTo(turned, new Vector3(0, 0, 90), 0.5f) != null, "RotateTo");
        Check(Tweens.SizeTo(moved, new Vector2(5, 5), 0.5f) == null, "SizeTo without a rectangle");
        Check(Tweens.ColorTo(moved, new Color(1, 0, 0, 1), 0.5f) == null, "ColorTo without a renderer");
        var gone = new GameObject("api_gone");
        Tweens.MoveTo(gone, new Vector3(9, 9, 9), 0.5f);
        Check(Tweens.Kill(gone, false) == 1, "Tweens.Kill");

        float s1 = 0, s2 = 0, s3 = 0;
        Sequence seq = Tweens.NewSequence()
            .Append(Tweens.To(() => s1, x => s1 = x, 1f, 0.1f))
            .Join(Tweens.To(() => s2, x => s2 = x, 1f, 0.1f))
            .Insert(0, Tweens.To(() => s3, x => s3 = x, 1f, 0.1f))
            .AppendInterval(0.05f)
            .AppendCallback(() => done.Add("seq"));
        Check(seq.Count >= 4, "Sequence.Count " + seq.Count);
        Check(Tweens.ActiveCount() > 5, "ActiveCount");

        // The game's helpers
        GlidorUtils.To(0f, 1f, 0.5f, x => gf = x);
        GlidorUtils.To(new Vector2(0, 0), new Vector2(1, 1), 0.5f, x => gv2 = x);
        GlidorUtils.To(new Vector3(0, 0, 0), new Vector3(1, 1, 1), 0.5f, x => gv3 = x);
        straight = new GameObject("api_straight");
        arc = new GameObject("api_arc");
        Vantor.Kandu.KanduExtension.PosZ(straight, 7);
        Check(GlidorUtils.Move(straight, new Vector2(0, 0), new Vector2(4, 2), 0.5f) != null, "Move");
        Check(GlidorUtils.Move(arc, new Vector2(0, 0), new Vector2(4, 0), 2f, 0.5f) != null, "Move(arc)");
        Check(GlidorUtils.Move(null, new Vector2(0, 0), new Vector2(4, 0), 0.5f) == null, "Move(null)");
        Sequence blink = GlidorUtils.DOColor(arc, new Color(1, 0, 0, 1), new Color(1, 1, 1, 1), 0.5f);
        Check(blink != null && blink.Count == 0, "DOColor without sprites");

        // Movement components
        mover = new GameEntity("api_mover");
        mover.AddListener(MoveCom.MSG_MoveStart, m => done.Add("start " + m.Name));
        mover.AddListener(MoveCom.MSG_MoveEnd, m => done.Add("end " + m.Name));
        var mc = mover.NewCom<MoveCom>();
        mc.MoveTo(new Vector3(3, 4, 0), 0.25f, () => done.Add("moved"));
        var other = new GameEntity("api_other");
        var m2 = new MoveCom();
        m2.OnInit(other);
        m2.MoveTo(new Vector2(1, 1), 1f);
        m2.MoveToWithSpeed(new Vector2(2, 2), 10f);
        m2.MoveToWithSpeed(new Vector3(3, 3, 3), 10f, () => done.Add("m2"), Ease.OutQuad);
        m2.Stop();
        var otherGo = other.GetCom<GameObjectCom>();
        Check(otherGo.Pos == new Vector3(3, 3, 3), "Stop places at the target");
        m2.OnDestroy();

        var holder = new GameObject("api_scale");
        var sc = new ScaleObjectCom(holder);
        sc.OnInit(other);
        Check(sc.Obj == holder, "ScaleObjectCom.Obj");
        sc.FixedScale = new Vector3(1, 2, 1);
        sc.LevelScale = 2;
        sc.EffectScale = 1.5f;
        sc.ActScale = 1;
        Check(sc.FixedScale == new Vector3(1, 2, 1) && sc.LevelScale == 2 && sc.EffectScale == 1.5f && sc.ActScale == 1,
              "scale properties");
        sc.SetFixedScale(new Vector3(1, 1, 1));
        sc.SetLevelScale(2);
        sc.SetEffectScale(1);
        sc.SetActScale(3);
        Check(sc.GetFixedScale() == new Vector3(1, 1, 1) && sc.GetLevelScale() == 2 && sc.GetEffectScale() == 1 &&
              sc.GetActScale() == 3 && sc.ScaleValue == 6, "scale methods");
        sc.OnDestroy();
        var sc2 = new ScaleObjectCom();
        sc2.OnInit(other);
        Check(sc2.Obj == otherGo.GO, "ScaleObjectCom finds the entity's object");
        return fails.Count == 0 ? "ok" : string.Join("; ", fails);
    }

    public static string Finish() {
        Check(f == 10 && updates > 0 && d == 2.0 && i == 8 && c == new Color(1, 1, 1, 1), "value tweens ended");
        Check(v2 == new Vector2(2, 4) && v3 == new Vector3(1, 2, 3), "vector tweens ended");
        Check(moved.transform_pos() == new Vector3(1, 2, 3), "MoveTo ended");
        Check(gf == 1 && gv2 == new Vector2(1, 1) && gv3 == new Vector3(1, 1, 1), "GlidorUtils.To ended");
        Check(Vantor.Kandu.KanduExtension.PosZ(straight) == 7 && Vantor.Kandu.KanduExtension.PosX(straight) == 4, "Move keeps z");
        string all = string.Join(",", done);
        Check(all == "start MoveStart@MoveCom,m2,seq,moved,end MoveEnd@MoveCom,f,f killed", "order " + all);
        mover.Destroy();
        return fails.Count == 0 ? "ok" : string.Join("; ", fails);
    }
}

static class GameObjectPos {
    public static Vector3 transform_pos(this GameObject go) {
        return new Vector3(Vantor.Kandu.KanduExtension.PosX(go), Vantor.Kandu.KanduExtension.PosY(go),
                           Vantor.Kandu.KanduExtension.PosZ(go));
    }
}

}
