using System.Collections.Generic;
using Engine;
using Vantor.Kandu.UI.RichText;

namespace Zelk.Tarvo.UiTest {

// A chat line with a link and an emoticon; the script hears the link when it is tapped.
public static class RichTextScripts {
    static List<string> links = new List<string>();
    static void OnLink(Transform t, string link) { links.Add(t.gameObject.name + ":" + link + ":" + t.childCount); }

    public static RichTextCom Build(GameObject go, Sprite smile) {
        var com = new RichTextCom(go);
        com.fontSize = 20;
        com.text = "Go to <a href=\"shop\">the market</a> {smile}";
        var emoticons = new EmoticonParser();
        emoticons.AddImage("smile", smile, 40, 32);
        com.AddParser(new LinkParser(new Color(0, 0, 1, 1)));
        com.AddParser(emoticons);
        com.AddParser(new LinkParser(new Color(1, 0, 0, 1), smile));
        RichTextCom.LINK_EVENT += OnLink;
        return com;
    }

    public static string Heard(RichTextCom com) {
        RichTextCom.LINK_EVENT -= OnLink;
        string sprite = com.gameObject.name + " " + com.fontSize + " " + com.text.Length;
        string heard = string.Join(",", links.ToArray());
        links.Clear();
        return heard + "|" + sprite;
    }

    public static int SpriteWidth(Sprite s) { return s.texture.width; }
}

}
