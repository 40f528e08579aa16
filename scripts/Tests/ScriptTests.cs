// Script classes that the host's tests drive (compiled with symbols at build time).
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Vantor.Kandu.Core;
using Vantor.Sys;
using Engine;

namespace Zelk.Tarvo {

public static class StaticCalls {
    public static int NoArgs() { return 7; }
    public static int Two(int a, int b) { return a * 10 + b; }
    public static string Concat(string a, string b) { return (a ?? "<null>") + "+" + (b ?? "<null>"); }
    public static int OnlyOne(int a) { return a; }
    public static void Throws() {
        try {
            Inner();
        } catch (Exception e) {
            throw new InvalidOperationException("boom", e);
        }
    }
    static void Inner() { throw new ArgumentException("inner cause"); }
    public static int Instanceish() { return 1; }
}

public class Calc {
    public int calls;
    public int Add(int a, int b) { calls++; return a + b; }
    public int Add(int a) { calls++; return a + 100; }
    public string Name() { return "calc"; }
    public void Fail() { throw new InvalidOperationException("calc failed"); }
}

public class CalcChild : Calc {
}

// Scheduled by the host.
public class Ticker : IOnFrame {
    public int count;
    public float result;
    public Ticker(float r) { result = r; }
    public float OnFrame() { count++; return result; }
}

public class ExplicitTicker : IOnFrame {
    public int count;
    float IOnFrame.OnFrame() { count++; return 0; }
}

public class NoOnFrame {
    public int count;
}

public class ThrowingTicker : IOnFrame {
    public float OnFrame() { throw new InvalidOperationException("tick failed"); }
}

public class Async : IAsyncAction {
    public int starts;
    public bool end;
    public void Start() { starts++; }
    public bool IsEnd() { return end; }
}

public class Routines {
    public static int steps;
    public static IEnumerator Run() {
        steps++;
        yield return null;
        steps++;
        yield return new WaitForSeconds(0.5f);
        steps++;
        yield return Nested();
        steps++;
    }
    static IEnumerator Nested() {
        steps += 10;
        yield return null;
    }
}

public class Sink : ILogAppender {
    public static List<string> records = new List<string>();
    public static string All() { return string.Join(";", records.ToArray()); }
    public void Record(LogType type, object msg, Exception ex) {
        records.Add(type + ":" + msg + (ex != null ? ":" + ex.Message : ""));
    }
}

public class OpView : Vantor.Kandu.SceneUI.ISceneOperation {
}

public class Task : Vantor.Kandu.Loading.ILoadingTask {
    public float Total { get { return 5; } }
    public float Process { get { return 2; } }
    public bool IsResolved { get { return true; } }
    public bool IsDone { get { return false; } }
    public void Start() { }
    public byte[] Data { get { return new byte[] { 1, 2, 3 }; } }
    public string Message { get { return "msg"; } }
}

public class Fields {
    public int count;
    public string name;
}

public class BaseCom : Vantor.Kandu.Entity.Com.AEntityCom {
    public override void OnDestroy() { }
}

public class MyThing : BaseCom {
}

public class ChildTicker : Ticker {
    public ChildTicker() : base(0) { }
}

public class Text {
    public override string ToString() { return "text!"; }
}

public class NullText {
    public override string ToString() { return null; }
}

public class DerivedText : Text {
}

// A record of the binary encoding: version 1, then one int; a negative body fails.
public class Rec {
    public int value;
    public int ReadFromBytes(byte[] data, int pos) {
        int v = BitConverter.ToInt32(data, pos + 4);
        if (v < 0) return -1;
        value = v;
        return 8;
    }
}

public class NoRead {
}

// A record whose reads force collections, so records read earlier move or die unless
// the host holds them where the collector sees them.
public class GcRec {
    public int value;
    public static int reads;
    public int ReadFromBytes(byte[] data, int pos) {
        value = BitConverter.ToInt32(data, pos + 4);
        for (int i = 0; i < 4; i++) garbage = new byte[256];
        if (++reads % 500 == 0) GC.Collect();
        return 8;
    }
    public static byte[] garbage;
}

// Uses the host through its bindings.
public static class HostUse {
    public static Ticker lastTicker;

    public static int Schedule(float r) {
        lastTicker = new Ticker(r);
        ObjectBus.Add(lastTicker);
        return ObjectBus.Exist(lastTicker) ? 1 : 0;
    }

    public static int ProxyRoundTrip() {
        int n = 0;
        var p = new OnFrameProxy(() => { n++; return 0.5f; }, "p");
        float r = p.OnFrame();
        string s = p.ToString();
        p.Desc = "q";
        return (r == 0.5f && n == 1 && s == "OnFrameProxy(p)" && p.ToString() == "OnFrameProxy(q)") ? 1 : 0;
    }

    public static OnFrameProxy scheduled;
    public static int proxyCalls;
    public static void ScheduleProxy() {
        scheduled = new OnFrameProxy(() => { proxyCalls++; return 0; }, "s");
        ObjectBus.Add(scheduled);
    }

    // A disposed host object and null arguments raise NullReferenceException in the script.
    public static string Misuse() {
        var r = new List<string>();
        var p = new OnFrameProxy();
        p.Dispose();
        try { p.OnFrame(); r.Add("no"); } catch (NullReferenceException) { r.Add("nre"); }
        try { new Vantor.Kandu.IL.ScvLogAppender(null); r.Add("no"); } catch (NullReferenceException) { r.Add("nre"); }
        try { ObjectBus.Add(p); r.Add("no"); } catch (NullReferenceException) { r.Add("nre"); }
        ObjectBus.Add(null);
        ObjectBus.Add("not schedulable");
        try { Log.SetAppender((ILogAppender)(object)new Fields() as ILogAppender); r.Add("null ok"); } catch (Exception e) { r.Add(e.GetType().Name); }
        return string.Join(",", r.ToArray());
    }

    public static void LogAll() {
        Log.Debug("d");
        Log.Info("i");
        Log.Error("e");
        try { throw new InvalidOperationException("x"); } catch (Exception e) { Log.Error("with", e); }
    }

    public static List<string> handled = new List<string>();
    public static string Handled() { return string.Join(";", handled.ToArray()); }
    public static void InstallScvSink(Vantor.Kandu.IL.ScvDomain domain) {
        Log.SetAppender(new Vantor.Kandu.IL.ScvLogAppender(domain, (t, m, e, st, text) => handled.Add(t + "|" + m + "|" + (st == null ? "nostack" : "stack") + "|" + text)));
    }

    public static void InstallScriptSink() {
        Log.AddAppender(new Sink());
    }
}

// A native crash under a managed frame (the host side aborts).
public static class Crash {
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void Now();
    public static void Run() { Now(); }
}

public static class Vectors {
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void HostScale(ref Vector3Int v, int k);

    public static string Check() {
        var a = new Vector2Int(3, 4);
        var r = new List<string>();
        r.Add(a.sqrMagnitude.ToString());
        r.Add(a.magnitude.ToString());
        r.Add((new Vector2Int(7, -7) / 2).ToString());
        r.Add((new Vector2Int(7, -7) / 0).ToString());
        r.Add(new Vector3Int(1, 2).ToString());
        r.Add((new Vector2Int(5, 3) - new Vector2Int(1, 1)).ToString());
        r.Add(Vector2Int.Distance(new Vector2Int(0, 0), new Vector2Int(3, 4)).ToString());
        r.Add((new Vector2Int(int.MaxValue, 0) + Vector2Int.one).ToString());
        r.Add((new Vector2Int(int.MinValue, 1) / -1).ToString());
        r.Add((new Vector3Int(1, 2, 3) == new Vector3Int(1, 2, 3)).ToString());
        r.Add((new Vector3Int(1, 2, 3) != new Vector3Int(1, 2, 4)).ToString());
        r.Add((2 * new Vector3Int(1, 2, 3)).ToString());
        var v = new Vector3Int(1, -2, 3);
        HostScale(ref v, 3);
        r.Add(v.ToString());
        return string.Join(";", r.ToArray());
    }
}

}
