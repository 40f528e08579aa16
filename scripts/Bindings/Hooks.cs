// The host interfaces that script classes may implement. The host adapts a script object
// of such a class to its own interface (see script/Adaptors.h), so these declarations
// and the C++ headers in core/ must list the same members in the same order.
using System;

namespace Vantor.Sys {
    public enum LogType { Debug = 1, Info = 2, Error = 3, None = 10 }

    public interface ILogAppender {
        void Record(LogType type, object msg, Exception ex);
    }

    // An error that came from host code: its kind and stack text are the host's.
    public class HostException : Exception {
        readonly string kind;
        readonly string stack;
        public HostException(string kind, string message, string stack, Exception inner) : base(message, inner) {
            this.kind = kind;
            this.stack = stack;
        }
        public string Kind { get { return kind; } }
        public override string StackTrace { get { return stack; } }
    }
}

namespace Vantor.Kandu.Core {
    public interface IOnFrame {
        float OnFrame();
    }

    public interface IAsyncAction {
        void Start();
        bool IsEnd();
    }
}

namespace Vantor.Kandu.Persist {
    public interface ISaveObj {
        void FromSaveData(string str);
        string ToSaveData();
    }
}

namespace Vantor.Kandu.Entity {
    // An entity of the entity model (bound by the entity layer).
    public partial class GameEntity : Vantor.Kandu.IL.HostObject {
        internal GameEntity() { }
    }

    public interface IGameCom {
        void OnInit(GameEntity entity);
        void OnDestroy();
    }
}

namespace Vantor.Kandu.Entity.Com {
    // The base of entity components (the entity layer binds the rest).
    public abstract class AEntityCom : Vantor.Kandu.Entity.IGameCom {
        protected Vantor.Kandu.Entity.GameEntity entity;
        public virtual void OnInit(Vantor.Kandu.Entity.GameEntity entity) { this.entity = entity; }
        public abstract void OnDestroy();
    }
}

namespace Vantor.Kandu.UI {
    public interface IDialog {
        void OnCreate(Pirel.UIComponent root);
        void OnDestroy();
    }
}

namespace Vantor.Kandu.SceneUI {
    public interface ISceneUI {
        void OnInit(Pirel.UIComponent view);
        void OnDestroy();
    }

    public interface ISceneOperation {
    }
}

namespace Vantor.Kandu.Loading {
    public interface ILoadingTask {
        float Total { get; }
        float Process { get; }
        bool IsResolved { get; }
        bool IsDone { get; }
        void Start();
        byte[] Data { get; }
    }
}

namespace Vantor.Data {
    public interface IDataHandler {
        void Create(string className, string id);
        void Remove(string className, string id);
        void Modify(string className, string id, string propName, int value);
        void Modify(string className, string id, string propName, long value);
        void Modify(string className, string id, string propName, float value);
        void Modify(string className, string id, string propName, double value);
        void Modify(string className, string id, string propName, string value);
        void Modify(string className, string id, string propName, bool value);
        void Modify(string className, string id, string propName, byte value);
    }

    public interface IDBObj {
        string Id { get; set; }
        IDataHandler DataHandler { get; set; }
    }
}

namespace Vantor.Data.Sync {
    public abstract class SyncDataParser {
        public abstract void StartBatch();
        public abstract void EndBatch(int count);
        public abstract void Create(string className, string id);
        public abstract void Remove(string className, string id);
        public abstract void Modify(string className, string id, string propName, int value);
        public abstract void Modify(string className, string id, string propName, long value);
        public abstract void Modify(string className, string id, string propName, float value);
        public abstract void Modify(string className, string id, string propName, double value);
        public abstract void Modify(string className, string id, string propName, string value);
        public abstract void Modify(string className, string id, string propName, bool value);
        public abstract void Modify(string className, string id, string propName, byte value);
    }
}

namespace Engine {
    // What a script routine yields to wait a span of scaled seconds.
    public sealed class WaitForSeconds {
        public readonly float seconds;
        public WaitForSeconds(float seconds) { this.seconds = seconds; }
        public float Seconds { get { return seconds; } }
    }
}
