// The parts of the entity that scripts see beside its bound members: the tag tables as
// dictionaries, and the generic forms of the component look-ups.
using System.Collections.Generic;

namespace Vantor.Kandu.Entity {

public partial class GameEntity {
    // The entities carrying the tag, by id (a copy made now); null when none carries it.
    public static Dictionary<string, GameEntity> FindWithTag(string tag) {
        GameEntity[] list = TagTable(tag);
        if (list == null) return null;
        var table = new Dictionary<string, GameEntity>();
        foreach (GameEntity e in list) table[e.ID] = e;
        return table;
    }

    public T GetCom<T>() where T : class { return GetCom(typeof(T)) as T; }
    public T NewCom<T>() where T : class { return NewCom(typeof(T)) as T; }
    public T GetOrNewCom<T>() where T : class { return GetOrNewCom(typeof(T)) as T; }
    public T GetMainCom<T>() where T : class { return MainCom as T; }
}

}

namespace Vantor.Kandu.Entity.Com {

// A script component called by the per-frame scheduler while Active.
public abstract class AOnFrameCom : AEntityCom, Vantor.Kandu.Core.IOnFrame {
    public abstract float OnFrame();
    public bool Active {
        get { return Vantor.Kandu.Core.ObjectBus.Exist(this); }
        set { if (value) Vantor.Kandu.Core.ObjectBus.Add(this); else Vantor.Kandu.Core.ObjectBus.Remove(this); }
    }
}

}

namespace Vantor.Kandu.Entity.Com {

// The entity messages of an engine object's life events.
public partial class GameObjectProxy {
    public const string Event_OnStart = "GameObjectCom:OnStrt";
    public const string Event_OnDestroy = "GameObjectCom:OnDestroy";
    public const string Event_OnEnable = "GameObjectCom:OnEnable";
    public const string Event_OnDisable = "GameObjectCom:OnDisable";
}

}
