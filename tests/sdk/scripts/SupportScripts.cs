using HelvoSDK;

namespace Zelk.Tarvo.SdkTest {

// A script starts attribution and support, passes the player's details and restarts.
public static class SupportScripts {
    static string seen = "";

    public static string Begin() {
        seen = "";
        AdjustModule.Init("adj-token");
        AdjustModule.Track("ev-7");
        AIHelpModule.Init(() => seen += "inited ", "key", "help.example.com", "app-1");
        AIHelpModule.SetUserInfo("u1", "Ann", "vip", "c1", "3");
        AIHelpModule.SetLang("de");
        AIHelpModule.ShowConversation();
        AIHelpModule.ShowAllFAQ();
        AndroidSystemAPI.RestartGame();
        return State();
    }

    public static string State() { return seen + (AIHelpModule.IsInited ? "yes" : "no"); }
}

}
