using System.Collections.Generic;
using HelvoSDK;

namespace Zelk.Tarvo.SdkTest {

// A script signs the player in through the platform's account SDK (the editor one here).
public static class LoginScripts {
    static List<string> seen = new List<string>();

    static void Ok(APIUser u) { seen.Add(u == null ? "none" : u.Username + "/" + u.UserId + "/" + u.UserType); }
    static void Fail(int code, string msg) { seen.Add("fail " + code + " " + msg); }

    public static string SignIn() {
        seen.Clear();
        IZelkSdk sdk = ZelkSdk.Self;
        sdk.ZelkId = "script-id";
        sdk.Init(Ok, Fail);      // the first run: no user yet
        sdk.Init(u => { u.Username = "Renamed"; u.UserId = u.UserId + "!"; u.UserType = "B"; Ok(u); }, Fail);
        sdk.Login(Ok, Fail);
        sdk.Relogin(Ok, Fail);
        sdk.Logout(() => seen.Add("out"), Fail);
        return string.Join(",", seen.ToArray());
    }
}

}
