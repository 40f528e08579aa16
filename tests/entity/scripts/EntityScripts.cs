using System;
using System.Collections.Generic;
using Engine;
using Tween;
using Vantor.Kandu;
using Vantor.Kandu.Entity;
using Vantor.Kandu.Entity.Com;
using Vantor.Msg;

namespace Zelk.Tarvo.EntityTest {

// A script component: records its life and the entity's "Arrived" message.
public class BrainCom : AEntityCom {
    public static List<string> log = new List<string>();
    public override void OnInit(GameEntity e) {
        base.OnInit(e);
        log.Add("init " + e.ID + " main=" + (e.MainCom == this));
        e.AddListener("Arrived", m => log.Add("arrived " + m.GetString("at")));
    }
    public override void OnDestroy() { log.Add("destroy " + entity.ID + " destroyed=" + entity.IsDestroyed); }
}

// A second component of the same script base: both are listed and both end.
public class LegsCom : AEntityCom {
    public override void OnInit(GameEntity e) { base.OnInit(e); BrainCom.log.Add("legs " + e.ID); }
    public override void OnDestroy() { throw new InvalidOperationException("legs fail to end"); }
}

public class TickCom : AOnFrameCom {
    public int ticks;
    public override float OnFrame() { ticks++; return 0; }
    public override void OnDestroy() { Active = false; }
}

// An entity with a script and host components, tagged, moved by a tween that the frames
// drive, and destroyed.
public static class EntityScripts {
    static GameEntity hero;
    static GameObjectCom body;

    public static string Build() {
        BrainCom.log.Clear();
        hero = new GameEntity("hero");
        var brain = hero.NewCom<BrainCom>();
        var legs = hero.NewCom(typeof(LegsCom));
        body = hero.NewCom<GameObjectCom>();
        var height = (HeightCom)hero.GetOrNewCom(typeof(HeightCom));
        height.Height = 2;
        hero.AddTag("unit");
        hero.AddTag("player");
        body.Pos = new Vector3(0, 0, 5);
        var byBase = hero.GetCom(typeof(AEntityCom));
        return hero.ToString() + "|" + (brain != null) + " " + (legs != null) + " " + (byBase == brain) + "|" +
               body.GO.name + " " + height.GO.name + " " + height.GOCom.GO.name + "|" +
               string.Join(",", hero.Tags()) + "|" + GameEntity.FindWithTag("unit").Count;
    }

    // A tween of the body's world xy to (10, 4) over 1 s; "Arrived" at the end.
    public static void Move() {
        Tweens.To(() => body.PosXY, v => body.PosXY = v, new Vector2(10, 4), 1f)
            .SetEase(Ease.Linear)
            .OnComplete(() => {
                var m = new MsgData("Arrived");
                m.SetData("at", body.PosXY.ToString());
                hero.SendMsg(m);
            });
    }

    // An engine object's life as entity messages: the proxy is attached and started, the
    // object is switched off and on, then destroyed.
    static List<string> proxyLog = new List<string>();
    static GameEntity proxied;
    public static string ProxyStart() {
        proxyLog.Clear();
        proxied = new GameEntity("proxied");
        var go = new GameObject("proxied_go");
        var proxy = KanduExtension.GetOrNewComponent(go, typeof(GameObjectProxy)) as GameObjectProxy;
        foreach (string n in new string[] { GameObjectProxy.Event_OnEnable, GameObjectProxy.Event_OnStart,
                                            GameObjectProxy.Event_OnDisable, GameObjectProxy.Event_OnDestroy }) {
            string name = n;
            proxied.AddListener(name, m => proxyLog.Add(name.Substring("GameObjectCom:".Length)));
        }
        proxy.Init(proxied);
        bool kept = proxy.entity == proxied;
        go.SetActiveFlag(false);
        go.SetActiveFlag(true);
        Engine.Object.Destroy(go);
        return string.Join(",", proxyLog) + "|" + kept + " " + proxied.IsDestroyed;
    }
    public static string ProxyEnd() { return string.Join(",", proxyLog) + "|" + proxied.IsDestroyed; }

    public static string Where() { return body.Pos.ToString(); }

    public static string Destroy() {
        GameEntity.Get("hero").Destroy();
        hero.Destroy();  // a second time: nothing
        return string.Join(";", BrainCom.log) + "|" + (GameEntity.Get("hero") == null) + " " + hero.IsDestroyed + " " +
               (GameEntity.FindWithTag("unit") == null) + " " + string.Join(",", hero.Tags()) + " " +
               hero.AllCom().Count + " " + body.ToString();
    }
}

}

namespace Zelk.Tarvo.EntityTest {

// For the message benchmark: `n` script listeners of one message on an entity.
public static class BenchScripts {
    public static int heard;
    public static void ListenMany(string id, int n) {
        GameEntity e = GameEntity.GetOrNew(id);
        for (int i = 0; i < n; ++i) {
            int k = i;
            e.AddListener("Tick", m => heard += k);
        }
    }
}

}
