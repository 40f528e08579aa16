// The message names of the engine-UI entity components.
namespace Vantor.Kandu.UI {

public partial class DrevoObjMoveCom {
    public const string MSG_MoveStart = "MoveStart@DrevoObjMoveCom";
    public const string MSG_MoveEnd = "MoveEnd@DrevoObjMoveCom";
}

public partial class DrevoEventCom {
    public const string MSG_Click = "Click@DrevoEventCom";
    public const string MSG_Down = "Down@DrevoEventCom";
    public const string MSG_Up = "Up@DrevoEventCom";
}

}
