using System;
using System.Collections.Generic;
using Engine;
using Vantor.Kandu.Entity;
using Vantor.Kandu.Entity.Com;
using Vantor.Msg;

namespace Zelk.Tarvo.EntityTest {

// Every member the entity layer gives scripts, each used once with its result checked.
public static class ApiScripts {
    static List<string> fails = new List<string>();
    static void Check(bool ok, string what) { if (!ok) fails.Add(what); }

    public static string Everything() {
        fails.Clear();
        // The registry and automatic ids
        uint first = GameEntity.IDIndex;
        var auto = new GameEntity();
        Check(auto.ID == "GameEntity_" + first && GameEntity.IDIndex == first + 1, "GameEntity()/IDIndex");
        var a = new GameEntity("api_a");
        var b = GameEntity.GetOrNew("api_b");
        Check(GameEntity.GetOrNew("api_a") == a && GameEntity.Get("api_a") == a && GameEntity.Get(null) == null, "Get/GetOrNew");
        Check(GameEntity.GetAll().Count == 3, "GetAll");
        List<GameEntity> typed = GameEntity.GetWithPrefix("api_");
        List<object> untyped = GameEntity.GetWithPrefixNoType("api_");
        Check(typed.Count == 2 && typed[0] == a && untyped.Count == 2 && untyped[1] == (object)b, "GetWithPrefix");

        // Components
        var go = new GameObject("api_go");
        var goCom = new GameObjectCom(go);
        a.AddCom(goCom);
        Check(a.MainCom == (object)goCom && a.GetCom(typeof(GameObjectCom)) == (object)goCom, "AddCom/MainCom/GetCom");
        Check(a.HasCom(typeof(GameObjectCom)) && !a.HasCom(typeof(HeightCom)), "HasCom");
        var h = (HeightCom)a.NewCom(typeof(HeightCom));
        Check(a.GetOrNewCom(typeof(HeightCom)) == (object)h && h.GOCom == goCom, "NewCom/GetOrNewCom/GOCom");
        h.Height = 3;
        Check(h.Height == 3 && h.LocalPosY == 3, "Height");
        var tick = a.NewCom<TickCom>();
        tick.Active = true;
        tick.Active = false;
        Check(a.AllCom().Count == 3 && a.GetCom<HeightCom>() == h && a.GetMainCom<GameObjectCom>() == goCom, "AllCom/generic");
        var ep = new EffectPlayerCom();
        Check(ep != null, "EffectPlayerCom");

        // The engine-object component's positions and children
        goCom.Pos = new Vector3(1, 2, 3);
        Check(goCom.Pos == new Vector3(1, 2, 3), "Pos");
        goCom.PosX = 4; goCom.PosY = 5; goCom.PosZ = 6;
        Check(goCom.PosX == 4 && goCom.PosY == 5 && goCom.PosZ == 6, "PosX/Y/Z");
        goCom.PosXY = new Vector2(7, 8);
        Check(goCom.PosXY == new Vector2(7, 8) && goCom.PosZ == 6, "PosXY");
        goCom.LocalPos = new Vector3(1, 1, 1);
        Check(goCom.LocalPos == new Vector3(1, 1, 1), "LocalPos");
        goCom.LocalPosX = 2; goCom.LocalPosY = 3; goCom.LocalPosZ = 4;
        Check(goCom.LocalPosX == 2 && goCom.LocalPosY == 3 && goCom.LocalPosZ == 4, "LocalPosX/Y/Z");
        goCom.LocalPosXY = new Vector2(9, 9);
        Check(goCom.LocalPosXY == new Vector2(9, 9), "LocalPosXY");
        GameObject child = goCom.GetOrNewChild("kid");
        Check(goCom.HasChild("kid") && goCom.GetChild("kid") == child && goCom.IsChild(child), "children");
        goCom.RemoveChild(child);
        Check(!goCom.HasChild("kid"), "RemoveChild(go)");
        goCom.GetOrNewChild("kid2");
        goCom.RemoveChild("kid2");
        Check(goCom.GetChild("kid2") == null, "RemoveChild(name)");
        Check(goCom.GO == go && goCom.ToString().StartsWith("GameObjectCom(name=api_a,pos="), "GO/ToString");
        Check(goCom.Transform != null && goCom.Transform.gameObject == go, "Transform");

        var tmpl = new GameObject("tmpl");
        var copy = new GameObjectCom(tmpl, new Vector3(5, 6, 7));
        Check(copy.Pos == new Vector3(5, 6, 7) && copy.GO != tmpl, "GameObjectCom(tmpl, pos)");
        copy.SetParent(go);
        Check(goCom.IsChild(copy.GO), "SetParent");
        var plain = new GameObjectCom();
        plain.OnInit(b);
        Check(plain.GO != null && plain.GO.name == "api_b", "OnInit");
        plain.OnDestroy();
        Check(plain.ToString() == "<Destroyed>", "OnDestroy");
        var hc = new HeightCom();
        hc.OnInit(b);
        Check(hc.GO != null && hc.GO.name == "height_root", "HeightCom.OnInit");
        hc.OnDestroy();
        Check(hc.GO == null && hc.Height == 0, "HeightCom.OnDestroy");

        // Tags and messages
        a.AddTag("t1");
        a.AddTag("t2");
        b.AddTag("t1");
        a.RemoveTag("t2");
        Check(a.HasTag("t1") && !a.HasTag("t2") && string.Join(",", a.Tags()) == "t1", "tags");
        Dictionary<string, GameEntity> t1 = GameEntity.FindWithTag("t1");
        Check(t1.Count == 2 && t1["api_b"] == b && GameEntity.FindWithTag("t2") == null, "FindWithTag");
        var heard = new List<string>();
        a.AddListener("Ping", m => heard.Add(m == null ? "none" : m.Name + m.GetInt("n")));
        a.SendMsg("Ping");
        var ping = new MsgData("Ping");
        ping.SetData("n", 7);
        a.SendMsg(ping);
        Check(string.Join(",", heard) == "none,Ping7", "AddListener/SendMsg " + string.Join(",", heard));
        Check(a.ToString() == "Vantor.Kandu.Entity.GameEntity(api_a,GameObjectCom,HeightCom,TickCom)", "ToString " + a.ToString());

        // Destroying
        new GameEntity("keep_1");
        new GameEntity("drop_1");
        GameEntity.DestroyWithPrefix("drop_");
        Check(GameEntity.Get("drop_1") == null, "DestroyWithPrefix");
        GameEntity.DestroyExcept(new string[] { "keep_1", "api_a" });
        Check(GameEntity.GetAll().Count == 2 && b.IsDestroyed, "DestroyExcept");
        a.Destroy();
        Check(a.IsDestroyed && a.AllCom().Count == 0 && a.MainCom == null, "Destroy");
        GameEntity.DestroyAll();
        Check(GameEntity.GetAll().Count == 0, "DestroyAll");
        return fails.Count == 0 ? "ok" : string.Join("; ", fails);
    }
}

}
