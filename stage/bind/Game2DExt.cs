// Typed values of the stage's messages.
namespace Assets.Libs.Vantor.D2 {
public static class Game2DExt {
    // The named value when it is a 2D vector, else zero.
    public static global::Engine.Vector2 GetVector2(global::Vantor.Msg.MsgData msg, string name) {
        if (msg == null || name == null) return new global::Engine.Vector2(0, 0);
        return global::Vantor.Kandu.VantorLiteExtension.GetVector2(msg, name);
    }
    // The named value when it is a stage node ("self"), else null.
    public static global::Vantor.Kandu.D2.GameNode GetNode(global::Vantor.Msg.MsgData msg, string name) {
        if (msg == null || name == null) return null;
        return global::Vantor.Kandu.D2.GameNode.MsgNode(msg, name);
    }
}
}
