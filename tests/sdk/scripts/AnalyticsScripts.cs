using HelvoSDK;

namespace Zelk.Tarvo.SdkTest {

// A start-up script starts analytics, names the player, takes the push token and logs an event.
public static class AnalyticsScripts {
    static string token = "";

    public static string Begin() {
        var init = new FirebaseInitiator();
        init.Start();
        FirebaseModule.SetUserId("player-1");
        FirebaseModule.TokenHandler = t => token = "got " + t;
        FirebaseModule.LogEvent("level_up", new object[] { "level", 3, "ratio", 0.5f, "ok", true, "odd" });
        return init.IsEnd() ? "ended" : "waiting";
    }

    public static string Token() { return token; }
}

}
