using System;
using System.Collections.Generic;
using Engine;
using Tween;
using Vantor.Kandu;
using Vantor.Kandu.Entity;
using Vantor.Kandu.UI;
using Vantor.Kandu.UI.Joy;

namespace Zelk.Tarvo.UiTest {

// The engine-UI entity components and the joystick from a script: Start builds and starts
// a move, the host runs frames, Finish checks the messages.
public static class DrevoScripts {
    static List<string> fails = new List<string>();
    static List<string> heard = new List<string>();
    static void Check(bool ok, string what) { if (!ok) fails.Add(what); }
    static GameEntity el;
    static DrevoObjectCom obj;

    public static string Start(Sprite smile) {
        fails.Clear(); heard.Clear();
        el = new GameEntity("ui_el");
        obj = el.NewCom<DrevoObjectCom>();
        Check(obj.Entity == el && obj.GO != null && obj.GO.name == "ui_el", "DrevoObjectCom.Entity/GO");
        // Before Init there is no area: the logical values are stored.
        obj.Pos = new Vector2(10, 20);
        obj.X = 11;
        obj.Y = 21;
        Check(obj.Pos == new Vector2(11, 21) && obj.X == 11 && obj.Y == 21, "Pos/X/Y");
        obj.Size = new Vector2(30, 40);
        obj.Width = 31;
        obj.Height = 41;
        Check(obj.Size == new Vector2(31, 41) && obj.Width == 31 && obj.Height == 41, "Size/Width/Height");
        obj.Angel = 45;
        Check(obj.Angel == 45, "Angel");
        obj.Refresh();
        var parentEl = new GameEntity("ui_parent");
        var parent = parentEl.NewCom<DrevoObjectCom>();
        obj.SetParent(parent);
        Check(obj.Parent == parent, "SetParent/Parent");
        var image = new GameEntity("ui_img").NewCom<DrevoImageCom>();
        Check(image != null && image.GO != null && image.Size == new Vector2(100, 100), "DrevoImageCom");
        // The sprite sets the size: its texture rectangle, or (1, 1) for none.
        image.Img = smile;
        Check(image.Img == smile && image.Size == new Vector2(40, 32), "Img " + image.Size);
        image.Img = null;
        Check(image.Img == null && image.Size == new Vector2(1, 1), "Img = null " + image.Size);

        var made = new DrevoImageCom();
        Check(made.Size == new Vector2(100, 100) && made.GO == null, "DrevoImageCom()");

        var loose = new DrevoObjectCom();
        loose.OnInit(new GameEntity("ui_loose"));
        loose.OnDestroy();
        Check(loose.Entity == null, "OnDestroy forgets the entity");

        // A move with start and end messages; a refused speed; a second component stopped.
        el.AddListener(DrevoObjMoveCom.MSG_MoveStart, m => heard.Add("start"));
        el.AddListener(DrevoObjMoveCom.MSG_MoveEnd, m => heard.Add("end"));
        var mover = el.NewCom<DrevoObjMoveCom>();
        mover.MoveTo(new Vector2(50, 60), 0.1f, () => heard.Add("moved"), Ease.Linear);
        var other = new DrevoObjMoveCom();
        other.OnInit(parentEl);
        other.MoveToWithSpeed(new Vector2(5, 5), 0);
        other.MoveToWithSpeed(new Vector2(5, 5), 100);
        other.Stop();
        other.OnDestroy();

        // Pointer events: the provider that DrevoEventCom adds carries the entity.
        el.NewCom<DrevoEventCom>();
        var provider = KanduExtension.GetOrNewComponent(obj.GO, typeof(ClickEventProvider)) as ClickEventProvider;
        Check(provider != null && provider.Entity == el, "ClickEventProvider.Entity");
        var ev = new DrevoEventCom();
        ev.OnInit(parentEl);
        ev.OnDestroy();
        Check(DrevoEventCom.MSG_Click == "Click@DrevoEventCom", "MSG_Click");

        var es = KanduExtension.GetOrNewComponent(new GameObject("ui_events"), typeof(EventSystemPro)) as EventSystemPro;
        Check(es != null && !es.UnderPirelKit, "EventSystemPro");
        es.UnderPirelKit = true;
        Check(es.UnderPirelKit, "UnderPirelKit");

        // The joystick's settings, images and listeners.
        var joyGo = new GameObject("joy");
        var joy = KanduExtension.GetOrNewComponent(joyGo, typeof(JoystickCom)) as JoystickCom;
        Check(joy != null && joy.BgSize == 300 && joy.PointSize == 200 && joy.MinDis == 1 && joy.MaxDis == 100, "joystick defaults");
        joy.BgSize = 200; joy.PointSize = 100; joy.MinDis = 2; joy.MaxDis = 80;
        joy.InitialPos = new Vector2(5, 5);
        joy.FixedBg = true;
        joy.AlwaysShow = true;
        Check(joy.BgSize == 200 && joy.PointSize == 100 && joy.MinDis == 2 && joy.MaxDis == 80 &&
              joy.InitialPos == new Vector2(5, 5) && joy.FixedBg && joy.AlwaysShow, "joystick settings");
        joy.Init();
        Check(joy.BgObject != null && joy.BgObject.name == "joy:JoyBg" && joy.PointObject.name == "joy:JoyPoint", "Init");
        Check(float.IsNaN(joy.Angle), "Angle");
        Action<GameObject, float> onDir = (g, a) => heard.Add("dir");
        Action<GameObject> onStop = g => heard.Add("stop");
        joy.AddJoystickListener(onDir);
        joy.AddStopListener(onStop);
        joy.RemoveJoystickListener(onDir);
        joy.RemoveStopListener(onStop);
        joy.OnDestory();
        Check(joy.BgObject == null, "OnDestory");
        return fails.Count == 0 ? "ok" : string.Join("; ", fails);
    }

    public static string Finish() {
        Check(obj.Pos == new Vector2(50, 60), "moved to " + obj.Pos);
        Check(string.Join(",", heard) == "start,end,moved", "messages " + string.Join(",", heard));
        GameEntity.DestroyAll();
        return fails.Count == 0 ? "ok" : string.Join("; ", fails);
    }
}

}
