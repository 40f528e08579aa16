using System.Collections.Generic;
using Vantor.Data;
using Vantor.Kandu.I18n;
using Vantor.Kandu.UI;

namespace Zelk.Tarvo.UiTest {

public class ShopDialog {
    public void OnCreate(Pirel.UIComponent view) { DialogScripts.log.Add("create " + view.name.Split('.')[0]); }
    public void OnDestroy() { DialogScripts.log.Add("destroy shop"); }
}

public class BagDialog : IDialog {
    public void OnCreate(Pirel.UIComponent view) { DialogScripts.log.Add("create " + view.name.Split('.')[0]); }
    public void OnDestroy() { DialogScripts.log.Add("destroy bag"); }
}

public static class DialogScripts {
    public static List<string> log = new List<string>();
    static UIManager uim;
    static ShopDialog shop = new ShopDialog();
    static BagDialog bag = new BagDialog();

    // Two dialogs queued at once; they open on two frames.
    public static UIManager Start(Pirel.UIComponent layer) {
        uim = new UIManager(layer, "Game", "Bg", new Engine.Rect(0, 0, 1080, 1920));
        uim.Open(shop);
        uim.Open(bag, false);
        uim.Open(new ShopDialog());  // the type is already queued
        log.Add("queued " + uim.CmdQueueCount);
        return uim;
    }

    public static void CloseShop() { uim.Close(typeof(ShopDialog)); }

    public static string Report(string csvText) {
        var i18n = new I18nManager("zh", new CSVData(csvText, 1, 0), null);
        object[] open = uim.DialogObjects();
        log.Add("listed " + open.Length + " " + (open[0] == bag) + " " + uim.IsOpen(typeof(BagDialog)) + " "
                + uim.IsOpen(typeof(ShopDialog)) + " " + (uim.Find(bag) == bag) + " " + uim.Root.numChildren);
        log.Add(i18n.GetString("hello"));
        return string.Join("|", log.ToArray());
    }
}

}
