using System;

namespace Vantor.Kandu.UI {

public partial class UIManager {
    public const string Msg_OpenDialog = "OpenDailog@UIManager";
    public const string Msg_CloseDialog = "CloseDialog@UIManager";

    public void Open(object dialog) { Open(dialog, true, false, null); }
    public void Open(object dialog, bool needBg) { Open(dialog, needBg, false, null); }
    public void Open(object dialog, bool needBg, bool isFixed) { Open(dialog, needBg, isFixed, null); }
    // Closes the topmost dialog of that type.
    public void Close(Type type) { if (type != null) CloseTypeName(type.Name); }
    public object Find(Type type) { return type == null ? null : FindTypeName(type.Name); }
    public bool IsOpen(Type type) { return type != null && IsOpenTypeName(type.Name); }
    public void CloseAll() { CloseAll(true); }
}

}
