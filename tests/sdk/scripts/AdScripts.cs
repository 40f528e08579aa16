using System.Collections.Generic;
using Vantor.Kandu.Entity;
using Vantor.Msg;
using Zelk.Tarvo.Com.AppLovin;

namespace Zelk.Tarvo.SdkTest {

// A script starts the ads on an entity of its own, shows the banner and plays a rewarded
// ad; what the callbacks and the entity's messages say is kept in order.
public static class AdScripts {
    static List<string> seen = new List<string>();
    static GameEntity ads;

    static readonly string[] Messages = {
        MaxSDKCom.MSG_InitOK,
        InterADCom.MSG_LoadOK, InterADCom.MSG_LoadFail, InterADCom.MSG_PlayFail, InterADCom.MSG_PlayStart,
        InterADCom.MSG_PlayEnd,
        RewardADCom.MSG_LoadOK, RewardADCom.MSG_LoadFail, RewardADCom.MSG_PlayFail, RewardADCom.MSG_PlayStart,
        RewardADCom.MSG_PlayEnd, RewardADCom.MSG_Reward,
        BannerADCom.MSG_ShowBanner, BannerADCom.MSG_HideBanner,
    };

    public static string Begin() {
        seen.Clear();
        ads = new GameEntity("script-ads");
        foreach (string name in Messages) {
            string n = name;
            ads.AddListener(n, m => {
                string s = n;
                if (m != null && m.HasData("time")) s += " t" + m.GetInt("time");
                if (m != null && m.HasData("code")) s += " c" + m.GetInt("code");
                seen.Add(s);
            });
        }
        MaxSDKCom max = ads.GetOrNewCom<MaxSDKCom>();
        max.SetAdvertiserTracking(true);
        max.Init("script-key", "inter-s", "reward-s", "banner-s", "player-9");
        max.ShowDebugger();
        BannerADCom banner = ads.GetCom<BannerADCom>();
        banner.IsShow = true;  // shown once the SDK is ready
        return max.Key + " " + max.InitOK + " " + banner.UnitCode + " " + banner.IsShow + " " +
               banner.GetBannerPixelHeight();
    }

    public static string Play() {
        MaxSDKCom max = ads.GetCom<MaxSDKCom>();
        RewardADCom reward = ads.GetCom<RewardADCom>();
        InterADCom inter = ads.GetCom<InterADCom>();
        reward.Play(ok => seen.Add("reward " + ok));
        inter.Play(ok => seen.Add("inter " + ok));  // its load failed: false at once
        return max.InitOK + " " + reward.UnitID + " " + reward.IsPlaying + " " + reward.LastErrorCode + " " +
               inter.UnitID + " " + inter.IsPlaying + " " + inter.LastErrorCode + " " +
               ads.GetCom<BannerADCom>().GetBannerPixelHeight();
    }

    public static string State() {
        RewardADCom reward = ads.GetCom<RewardADCom>();
        return string.Join(",", seen.ToArray()) + " / playing " + reward.IsPlaying;
    }

    public static void End() { ads.Destroy(); }
}

}
