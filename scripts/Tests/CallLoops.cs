// Loops for the binding benchmarks: a bound static call against an empty script call of
// the same shape, and a script callback that the host calls.
using System;
using System.Runtime.CompilerServices;
using Vantor.Utils;

namespace Zelk.Tarvo {
public static class CallLoops {
    [MethodImpl(MethodImplOptions.NoInlining)]
    static uint Empty(uint num, uint pos) { return num; }

    // n calls of a bound static member with two 32-bit integer arguments.
    public static uint Bound(int n) {
        uint s = 0;
        for (int i = 0; i < n; i++) s += DataUtils.ReadUintByte((uint)i, 1);
        return s;
    }
    // n calls of an empty script static of the same shape.
    public static uint Plain(int n) {
        uint s = 0;
        for (int i = 0; i < n; i++) s += Empty((uint)i, 1);
        return s;
    }

    public static int calls;
    // A callback for the host to call.
    public static Action<int> Callback() { return v => calls += v; }
}
}
