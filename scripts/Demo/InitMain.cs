// The demo game: the initial script assembly of "init.res". It reads a table from its
// UI package, then walks through its scenes and asks the app to quit.
using System;
using Vantor.Data;
using Vantor.Msg;
using Vantor.Sys;
using Zelk.Tarvo.Game;

namespace Zelk.Tarvo {

public static class InitMain {
    public static void Main() {
        Log.Info("[Demo] Zelk.Tarvo.InitMain.Main: the game's entry point runs (UCID " + GameConst.UCID +
                 ", run " + GameConst.Runs + ")");
        ReadItems();
        MsgData data = GameScene.Load("InitScene", false);
        data.SetData("from", "InitMain");
    }

    // The item table: three header rows (names, descriptions, types), then the items.
    static void ReadItems() {
        string text = GameConst.Res != null ? GameConst.Res.LoadText("items") : null;
        if (text == null) {
            Log.Error("[Demo] The item table is missing from the UI package");
            return;
        }
        CSVData table = new CSVData(text, 3, 0);
        Log.Info("[Demo] Item table: " + table.Length + " items");
        for (int i = 0; i < table.Length; i++)
            Log.Info("[Demo]   item " + table.GetInt(i, "id") + ": " + table.GetString(i, "name") + " x" + table.GetInt(i, "count"));
    }
}

public static class InitScene {
    public static void OnAwake() { Log.Info("[Demo] InitScene.OnAwake"); }
    public static void OnStart() {
        MsgData data = GameScene.Data;
        Log.Info("[Demo] InitScene.OnStart (handed over from " + (data != null ? data.GetString("from") : "<none>") + ")");
        GameScene.Load("MapScene", true);
    }
    public static void OnDestroy() { Log.Info("[Demo] InitScene.OnDestroy"); }
}

public static class MapScene {
    public static void OnAwake() { Log.Info("[Demo] MapScene.OnAwake"); }
    public static void OnStart() {
        Log.Info("[Demo] MapScene.OnStart: the game is running; quitting");
        Engine.Application.Quit();
    }
    public static void OnDestroy() { Log.Info("[Demo] MapScene.OnDestroy"); }
}

}
