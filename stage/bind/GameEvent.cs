// The messages the 2D stage sends to its nodes; each carries "self" and "pos".
namespace Vantor.Kandu.D2 {
public static class GameEvent {
    public const string Click = "Click@GameEvent";
    public const string DoubleClick = "DoubleClick@GameEvent";
    public const string Down = "PointDown@GameEvent";
    public const string Up = "PointUp@GameEvent";
    public const string DragStart = "DragStart@GameEvent";
    public const string DragEnd = "DragEnd@GameEvent";
    public const string DragMove = "DragMove@GameEvent";
    public const string PointerIn = "PointerIn@GameEvent";
    public const string PointerMove = "PointerMove@GameEvent";
    public const string PointerOut = "PointerOut@GameEvent";
}
}
