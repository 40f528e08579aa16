// The message names of the ad components.
namespace Zelk.Tarvo.Com.AppLovin {

public partial class MaxSDKCom {
    public const string MSG_InitOK = "InitOK@MaxSDKCom";
}

public partial class InterADCom {
    public const string MSG_LoadOK = "LoadOK@InterADCom";
    public const string MSG_LoadFail = "LoadFail@InterADCom";
    public const string MSG_PlayFail = "PlayFail@InterADCom";
    public const string MSG_PlayStart = "PlayStart@InterADCom";
    public const string MSG_PlayEnd = "PlayEnd@InterADCom";
}

public partial class RewardADCom {
    public const string MSG_LoadOK = "LoadOK@RewardADCom";
    public const string MSG_LoadFail = "LoadFail@RewardADCom";
    public const string MSG_PlayFail = "PlayFail@RewardADCom";
    public const string MSG_PlayStart = "PlayStart@RewardADCom";
    public const string MSG_PlayEnd = "PlayEnd@RewardADCom";
    public const string MSG_Reward = "Reward@RewardADCom";
}

public partial class BannerADCom {
    public const string MSG_ShowBanner = "ShowBanner@BannerADCom";
    public const string MSG_HideBanner = "HideBanner@BannerADCom";
}

}
