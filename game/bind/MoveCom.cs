// The message names of MoveCom.
namespace Zelk.Tarvo.Com {

public partial class MoveCom {
    public const string MSG_MoveStart = "MoveStart@MoveCom";
    public const string MSG_MoveEnd = "MoveEnd@MoveCom";
}

}
