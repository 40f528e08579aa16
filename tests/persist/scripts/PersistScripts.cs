// Script classes that the save-data tests drive.
using System;
using System.Collections.Generic;
using Vantor.Kandu.Persist;
using Vantor.Persist.Source;
using Assets.Libs.Vantor.Persist;

namespace Zelk.Tarvo.PersistTest {

public class Hero : ISaveObj {
    public static int saves;
    public string name;
    public int level;
    public void FromSaveData(string str) {
        if (string.IsNullOrEmpty(str)) { name = "new"; level = 1; return; }
        var parts = str.Split(':');
        name = parts[0];
        level = int.Parse(parts[1]);
    }
    public string ToSaveData() { saves++; return name + ":" + level; }
}

public class NullSaver : ISaveObj {
    public void FromSaveData(string str) { }
    public string ToSaveData() { return null; }
}

public class ThrowingSaver : ISaveObj {
    public void FromSaveData(string str) { }
    public string ToSaveData() { throw new InvalidOperationException("no text today"); }
}

public enum Mood { Calm = 0, Angry = 7 }

public class Inner {
    public double ratio;
    public bool on;
}

// No ISaveObj: saved by the JSON object mapper.
public class PlainData {
    public string name;
    public int level;
    public long big;
    public float speed;
    public Mood mood;
    public int[] slots;
    public string[] tags;
    public Inner inner;
    private int hidden = 3;
    public string Title { get; set; }
    public int ReadOnly { get { return hidden; } }
}

public static class SaveScripts {
    static GameDataSource source;
    public static bool completed;

    public static int WriteRecords(string dir, byte[] key) {
        var store = new TextFilesSource(dir, key);
        source = new GameDataSource(store);
        var set = new JsonSaveDataSet(source, "hero_");
        var rec = set.GetOrNew("hero_1");
        rec.SetInt("hp", 5);
        rec.SetStringArray("tags", new string[] { "a,b", "c" });
        rec.SetFloatArray("speeds", new float[] { 0.1f, 2.5f });
        var hero = new Hero();
        hero.name = "ann";
        hero.level = 4;
        source.Create("solo", hero);
        source.Update("plain", "text only");
        source.Create("plain", "text only");
        var data = new PlainData();
        data.name = "pd";
        data.slots = new int[] { 1, 2 };
        source.Create("pd", data);
        completed = false;
        SaveCompletedTrigger.Execute(() => { completed = true; });
        return set.Count;
    }

    public static string ReadBack(string dir, byte[] key) {
        var src = new GameDataSource(new TextFilesSource(dir, key));
        var rec = (JsonSaveData)src.Get("hero_1", typeof(JsonSaveData));
        var hero = (Hero)src.Get("solo", typeof(Hero));
        var pd = (PlainData)src.Get("pd", typeof(PlainData));
        var set = new JsonSaveDataSet(src, "hero_");
        Dictionary<string, JsonSaveData> all = set.Data;
        Dictionary<string, object> heroes = src.FindWithPrefix(typeof(Hero), "so");
        var fresh = (Hero)src.GetOrNew(typeof(Hero), "nobody");
        var tags = rec.GetStringArray("tags");
        var speeds = rec.GetFloatArray("speeds");
        return rec.GetInt("hp") + "|" + string.Join("/", tags) + "|" + speeds[0] + "," + speeds[1] + "|" +
               hero.name + hero.level + "|" + pd.name + pd.slots.Length + "|" + all.Count + "|" +
               ((Hero)heroes["solo"]).level + "|" + fresh.name + "|" + (rec.GetIntArray("none") == null) + "|" +
               src.Get("missing", typeof(Hero)) + "|" + GameSaveBus.MSG_Save;
    }

    public static void Misuse(string dir) {
        var src = new GameDataSource(new TextFilesSource(dir));
        src.SaveObject("x", (DataPersistType)9, "text");
    }
}

}
