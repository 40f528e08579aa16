// The base of every proxy of a host (C++) object. The host keeps the object alive while
// the proxy lives; a disposed proxy raises NullReferenceException on every member.
using System;

namespace Vantor.Kandu.IL {

public abstract class HostObject : IDisposable {
    // Set by the host; first field, read by the host at a fixed offset.
    internal IntPtr _native;

    protected HostObject() { }

    public bool IsDisposed { get { return _native == IntPtr.Zero; } }

    public void Dispose() {
        IntPtr p = _native;
        _native = IntPtr.Zero;
        if (p != IntPtr.Zero) HostRelease.Release(p);
        GC.SuppressFinalize(this);
    }

    ~HostObject() {
        IntPtr p = _native;
        _native = IntPtr.Zero;
        if (p != IntPtr.Zero) HostRelease.Release(p);
    }
}

}
