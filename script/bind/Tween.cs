// The tween library's enumerations as scripts see them (platform/Tween.h).
namespace Tween {

// 1 (Linear) is the default of every tween.
public enum Ease {
    Unset = 0, Linear = 1,
    InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
}

public enum LoopType { Restart = 0, Yoyo = 1 }

}
