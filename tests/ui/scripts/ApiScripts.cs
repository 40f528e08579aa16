using System;
using System.Collections.Generic;
using Engine;
using Vantor.Data;
using Vantor.Kandu.Audio;
using Vantor.Kandu.I18n;
using Vantor.Kandu.SceneUI;
using Vantor.Kandu.UI;

namespace Zelk.Tarvo.UiTest {

public class Pin : ISceneUI {
    public Pirel.UIComponent view;
    public void OnInit(Pirel.UIComponent v) { view = v; }
    public void OnDestroy() { view = null; }
}

public class PinMenu : ISceneUI, ISceneOperation {
    public void OnInit(Pirel.UIComponent v) { }
    public void OnDestroy() { }
}

// Every member the UI layer gives scripts, each used once with its result checked.
public static class ApiScripts {
    static List<string> fails = new List<string>();
    static void Check(bool ok, string what) { if (!ok) fails.Add(what); }

    static UIManager uim;
    static List<string> opened = new List<string>();

    public static void OpenDialogs(Pirel.UIComponent layer) {
        uim = new UIManager(layer, "Game", "Bg", new Rect(0, 0, 1080, 1920));
        var audio = new AudioManager(new GameObject("ui_sound"));
        uim.AudioPlayer = audio;
        uim.OpenDialogAudio = AudioClip.Create("open", 100, 1, 100);
        uim.CloseDialogAudio = AudioClip.Create("close", 100, 1, 100);
        Check(uim.AudioPlayer == audio && uim.OpenDialogAudio.name == "open" && uim.CloseDialogAudio.name == "close",
              "AudioPlayer/OpenDialogAudio/CloseDialogAudio");
        uim.AddListener(UIManager.Msg_OpenDialog, msg => opened.Add(msg.GetString("name")));
        uim.Open(new ShopDialog(), true, false, null);
        uim.Open(new BagDialog(), false, true, null);
        Check(uim.CmdQueueCount == 2, "CmdQueueCount");
    }

    public static string Everything(Pirel.UIComponent layer, string csvText) {
        // Dialogs (opened two frames ago)
        Check(uim.Root != null && uim.Root.numChildren > 0, "Root.numChildren");
        object shop = uim.Find(typeof(ShopDialog));
        Check(shop is ShopDialog && uim.Find(shop) == shop, "Find");
        Check(uim.IsOpen(shop) && uim.IsOpen(typeof(BagDialog)), "IsOpen");
        Check(uim.DialogObjects().Length == 2, "DialogObjects");
        Check(string.Join(",", opened.ToArray()) == "ShopDialog,BagDialog", "the script hears the open messages");
        List<DialogInfo> infos = uim.Dialogs;
        Check(infos.Count == 2 && infos[0].Dialog == shop && infos[0].TypeName == "ShopDialog" && infos[0].NeedBg
              && !infos[0].IsFixed && infos[1].IsFixed && infos[1].View != null && infos[1].ParentDialog == null,
              "Dialogs");
        bool played = false;
        foreach (var ch in uim.AudioPlayer.Channels)
            if (ch.AudioCom.clip != null && ch.AudioCom.clip.name == "open" && ch.AudioCom.isPlaying) played = true;
        Check(played, "the open sound plays");
        uim.Close(shop);
        uim.Close(typeof(ShopDialog));
        uim.CloseAll(true);
        uim.CloseAll();

        // The layer as a UI component
        Check(layer.name == "api_layer", "name");
        layer.visible = false;
        Check(!layer.visible && layer.touchable && !layer.isDisposed, "visible/touchable/isDisposed");
        layer.visible = true;

        // Localised texts
        var i18n = new I18nManager("zh", new CSVData(csvText, 1, 0), null);
        Check(i18n.Lang == "zh", "Lang");
        Check(i18n.AllLangs.Count == 2 && i18n.AllLangs["zh"] == "Chinese", "AllLangs");
        Check(i18n.GetString("hello") == "Nihao", "GetString");
        Check(i18n.GetString("count", 3) == "3 ge", "GetString(values)");
        Check(i18n.GetFormatString("hello") == "Nihao", "GetFormatString");
        Check(i18n.GetFormatString("count", 4) == "4 ge", "GetFormatString(values)");

        // Scene-attached UI
        var sm = new SceneUIManager("SceneUI", "Scene");
        var pin = new Pin();
        Check(sm.Open(new Vector3(1, 2, 0), 0.5f, pin, null) == pin && pin.view != null, "Open");
        var menu = new PinMenu();
        sm.Open(new Vector3(0, 0, 0), 0, menu, null, true);
        Check(sm.CurrentOPDialog == menu, "CurrentOPDialog");
        Check(sm.CloseOperationDialog(null), "CloseOperationDialog");
        sm.Touchable = false;
        sm.Visible = true;
        sm.Close(pin);
        Check(pin.view == null, "Close");
        sm.CloseWithOwner(null);
        sm.CloseAll();
        return fails.Count == 0 ? "ok" : string.Join(", ", fails.ToArray());
    }
}

}
