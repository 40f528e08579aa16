// Script classes the game layer's tests drive: scene classes, the game-wide handler
// and callers of the bound host members.
using System;
using Vantor.Data;
using Vantor.Msg;
using Vantor.Sys;
using Zelk.Tarvo.Game;

namespace Zelk.Tarvo {

public static class MapScene {
    public static void OnAwake() { Log.Info("script MapScene.OnAwake"); }
    public static void OnStart() { Log.Info("script MapScene.OnStart"); }
    public static void OnDestroy() { Log.Info("script MapScene.OnDestroy"); }
}

// No OnStart: its first frame reports the missing method.
public static class LoginScene {
    public static void OnAwake() { Log.Info("script LoginScene.OnAwake"); }
}

// Overloads of one static name, the first declared taking an array.
public static class Overloads {
    public static void Main(string[] args) { Log.Info("script Main(string[]) " + args.Length); }
    public static void Main() { Log.Info("script Main()"); }
    public static void Main(int a, int b) { Log.Info("script Main(int, int) " + (a + b)); }
    public static void Fail() { throw new System.InvalidOperationException("native call failed"); }
}

public static class ScriptMain {
    public static void OnSceneChanged(string src, string dest) { Log.Info("script OnSceneChanged " + src + " " + dest); }
    public static void OnInitGame() { Log.Info("script OnInitGame"); }
}

public static class BoundCalls {
    public static void LoadMap() {
        MsgData data = GameScene.Load("MapScene", false);
        data.SetData("level", 3);
        Log.Info("script loaded " + data.Name + " level " + GameScene.Data.GetInt("level"));
    }
    public static void Registry() {
        Log.Info("script registry " + (GameConst.UCID ?? "<null>") + " " + GameConst.Runs + " " + (GameConst.Res == null ? "no-res" : "res") + " ui " + GameConst.UIPackageName);
    }
    public static void Table() {
        CSVData t = new CSVData("id,name\nx,y\ns,s\n1,apple\n2,pear\n", 3, 0);
        Log.Info("script table " + t.Length + " " + t.GetString(1, "name") + " " + t.GetInt(0, "id"));
    }
    public static void ReadRes() { Log.Info("script res " + GameConst.Res.LoadText("hello")); }
}

}
