// Script-side declarations of the gesture recognisers that have no host members.
using System;

namespace Vantor.Kandu.InputEvent {
    // A recogniser polled once a frame by an input manager.
    public interface IInputEvent {
        void Beat();
    }

    public partial class InputEventManager {
        // The first recogniser that is a T; when none, a new T appended.
        public T GetOrNewEvent<T>() where T : class, IInputEvent {
            return GetOrNewEvent(typeof(T)) as T;
        }
    }
}

namespace Vantor.Kandu.InputEvent.Mobile {
    public partial class SinglePointEvent {
        public enum PointState { Free = 0, Down = 1, Error = 2 }
        public const float DragStartTime = 0.1f;
    }
    public partial class DoublePointEvent {
        public enum PointState { Free = 0, Down = 1, WaitFree = 2 }
    }
}

namespace Vantor.Kandu.InputEvent.Mouse {
    public partial class ButtonEvent {
        public enum PointState { Free = 0, Down = 1 }
        public const long DoubleClickTime = 300;
        public const float DragStartTime = 0.1f;
    }
}
