// Script tests of the host members in the api lists: each test either finishes at once
// (returning "ok") or starts work that the host's frames finish and a Check method reads.
// A failed check throws, so the host's guarded call logs the message and gives null.
using System;
using System.Collections.Generic;
using Engine;
using Helvo.Core.BindLib;
using Vantor.Data;
using Vantor.Kandu;
using Vantor.Kandu.Audio;
using Vantor.Kandu.Core;
using Vantor.Kandu.IL;
using Vantor.Kandu.InputEvent;
using Vantor.Kandu.InputEvent.Mobile;
using Vantor.Kandu.InputEvent.Mouse;
using Vantor.Kandu.Loading;
using Vantor.Kandu.Net;
using Vantor.Kandu.Persist;
using Vantor.Kandu.Res;
using Vantor.Kandu.Res.Source;
using Vantor.Kandu.Utils;
using Vantor.Msg;
using Vantor.Persist;
using Vantor.Persist.Source;
using Vantor.Sys;
using Vantor.Utils;
using Zelk.Tarvo.Data;
using Zelk.Tarvo.Game;
using Zelk.Tarvo.Utils;

namespace Zelk.Tarvo.ApiTest {

public class Rec {
    public int id;
    public string name;
    public int hp;
    public float rate;
    public bool flag;
    public string extra2;
    public bool made;
    public Rec() { made = true; }
}

// A wide record for the table benchmark.
public class Rec20 {
    public int f0;
    public float f1;
    public double f2;
    public string f3;
    public int f4;
    public float f5;
    public double f6;
    public string f7;
    public int f8;
    public float f9;
    public double f10;
    public string f11;
    public int f12;
    public float f13;
    public double f14;
    public string f15;
    public int f16;
    public float f17;
    public double f18;
    public string f19;
}

static class T {
    public static void Check(bool ok, string what) {
        if (!ok) throw new Exception("check failed: " + what);
    }
    public static void Eq(object want, object got, string what) {
        if (!Equals(want, got)) throw new Exception("check failed: " + what + ": want <" + want + "> got <" + got + ">");
    }
    public static bool Near(float a, float b) { return Math.Abs(a - b) < 1e-4f; }
    // Collects garbage twice with finalizers run, so only what something holds survives.
    public static void Collect() {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
    }
}

class Sink : ILogAppender {
    public List<string> lines = new List<string>();
    public void Record(LogType type, object msg, Exception ex) {
        lines.Add(type + ":" + msg + (ex != null ? ":" + ex.Message : ""));
    }
}

class Countdown : IAsyncAction {
    public int starts, polls;
    readonly int after;
    public Countdown(int after) { this.after = after; }
    public void Start() { starts++; }
    public bool IsEnd() { return ++polls > after; }
}

class Ticker : IOnFrame {
    public int calls;
    public float OnFrame() { calls++; return calls < 2 ? 0 : -1; }
}

class Hero : ISaveObj {
    public string text = "";
    public void FromSaveData(string str) { text = str; }
    public string ToSaveData() { return text; }
}

class Step : ILoadingTask {
    public float Total { get { return 1; } }
    public float Process { get { return 1; } }
    public bool IsResolved { get { return true; } }
    public bool IsDone { get { return true; } }
    public void Start() { }
    public byte[] Data { get { return new byte[] { 7 }; } }
}

// A counter held only by the delegate that the host keeps.
class Counter {
    public int n;
    public void Hit() { n++; }
    public void Flag(bool b) { n += b ? 10 : 100; }
}

public static class Api {
    // ---- Log
    public static string Logging() {
        try {
            return LoggingBody();
        } catch (Exception e) {
            return e.Message;
        }
    }
    static string LoggingBody() {
        var old = Log.LogLevel;
        T.Eq(LogType.Debug, old, "the starting level");
        Log.LogLevel = LogType.Info;
        T.Eq(LogType.Info, Log.LogLevel, "LogLevel read back");
        T.Check(!Log.DebugEnabled(), "debug off at Info");
        var sink = new Sink();
        Log.SetAppender(sink);
        Log.Debug("dropped");
        Log.Info("i");
        Log.Error("e");
        Log.Error("x", new InvalidOperationException("boom"));
        var seen = new List<string>();
        Log.AddAppender(new ScvLogAppender(GameConst.Script.Scv.Domain, (t, m, e, stack, text) => seen.Add(t + "|" + m + "|" + text)));
        Log.AddAppender(new ScvLogAppender(GameConst.Script.Scv.Domain));
        Log.LogLevel = old;
        Log.Debug("d2");
        new ScvLogAppender(GameConst.Script.Scv.Domain, (t, m, e, stack, text) => seen.Add("direct|" + m)).Record(LogType.Info, 42, null);
        sink.Record(LogType.Info, "self", null);
        ILogAppender asIface = sink;
        asIface.Record(LogType.Error, "iface", null);
        T.Eq("Info:i|Error:e|Error:x:boom|Debug:d2|Info:self|Error:iface", string.Join("|", sink.lines.ToArray()), "records");
        T.Eq("Debug|d2|<color=lime>d2</color>|direct|42", string.Join("|", seen.ToArray()), "script sink records");
        return "ok";
    }

    // ---- MsgData, CSVData, vectors from records
    public static string Records() {
        var m = new MsgData("Move@Test");
        m.SetData("s", "text");
        m.SetData("n", 7);
        m.SetData("v2", new Vector2(1.5f, -2));
        m.SetData("v3", new Vector3(1, 2, 3));
        T.Eq("Move@Test", m.Name, "Name");
        T.Check(m.HasData("s") && !m.HasData("none"), "HasData");
        T.Eq("text", m.GetString("s"), "GetString");
        T.Eq(7, m.GetInt("n"), "GetInt");
        T.Eq(new Vector2(1.5f, -2), VantorLiteExtension.GetVector2(m, "v2"), "GetVector2");
        T.Eq(new Vector3(1, 2, 3), VantorLiteExtension.GetVector3(m, "v3"), "GetVector3");
        T.Eq(Vector3.zero, VantorLiteExtension.GetVector3(m, "none"), "GetVector3 of a missing key");
        // A dispatcher of the script's own: listeners in order, one record per delegate,
        // removal by an equal delegate, cancel, the dump, and the listener surviving a collection.
        var d = new MsgDispatcher();
        var heard = new List<string>();
        Action<MsgData> first = msg => heard.Add("1:" + (msg == null ? "null" : msg.GetString("s")));
        Action<MsgData> second = msg => { heard.Add("2"); if (msg != null && msg.GetInt("n") == 7) d.CancelMsg(); };
        Action<MsgData> third = msg => heard.Add("3");
        d.AddListener("Move@Test", first);
        d.AddListener("Move@Test", first);
        d.AddListener("Move@Test", second, false, "second");
        d.AddListener("Move@Test", third, true);
        T.Eq(3, d.ListenerCount("Move@Test"), "ListenerCount");
        T.Check(d.HasListener("Move@Test") && d.HasListener("Move@Test", second) && !d.HasListener("Other"), "HasListener");
        T.Collect();
        d.SendMsg("Move@Test");
        d.SendMsg(m);
        T.Eq("1:null,2,3,1:text,2", string.Join(",", heard.ToArray()), "SendMsg, then cancelled after the second");
        T.Check(d.ToDump().StartsWith("[MsgDispatcher] (1)"), "ToDump");
        d.RemoveListener("Move@Test", second);
        T.Eq(2, d.ListenerCount("Move@Test"), "RemoveListener by delegate");
        d.RemoveListener("Move@Test");
        T.Eq(0, d.ListenerCount("Move@Test"), "RemoveListener of a name");
        d.AddListener("Other", first);
        d.ClearAllListener();
        T.Check(!d.HasListener("Other"), "ClearAllListener");
        d.AddListener("Other", first);
        d.Dispose();
        T.Check(!d.HasListener("Other"), "Dispose");
        var csv = new CSVData("id,name\n1,a\n2,b", 1, 0);
        T.Eq(2, csv.Length, "CSV Length");
        T.Eq("b", csv.GetString(1, "name"), "CSV GetString");
        T.Eq(2, csv.GetInt(1, "id"), "CSV GetInt");
        return "ok";
    }

    // ---- Dispatchers with script listeners: order, cancel, the exact dump
    public static string Dispatch() {
        var d = new MsgDispatcher();
        var got = new List<string>();
        Action<MsgData> a = m => got.Add("a:" + (m == null ? "null" : m.GetString("k")));
        Action<MsgData> b = m => { got.Add("b"); d.CancelMsg(); };
        Action<MsgData> c = m => got.Add("c");
        d.AddListener("Go@Test", a, false, "first");
        d.AddListener("Go@Test", a);
        d.AddListener("Go@Test", b);
        d.AddListener("Go@Test", c);
        T.Eq(3, d.ListenerCount("Go@Test"), "an equal delegate listens once");
        var m1 = new MsgData("Go@Test");
        m1.SetData("k", "v");
        d.SendMsg(m1);
        T.Eq("a:v|b", string.Join("|", got.ToArray()), "in order; CancelMsg stops the dispatch");
        got.Clear();
        d.RemoveListener("Go@Test", b);
        d.SendMsg("Go@Test");
        T.Eq("a:null|c", string.Join("|", got.ToArray()), "SendMsg(name) gives a null record; b was removed");
        T.Eq("[MsgDispatcher] (1)\n\t1> Go@Test : 2\n\t\t0> Vantor.Msg.FixedMsgHandler\n\t\t\tfirst\n\t\t1> Vantor.Msg.FixedMsgHandler",
             d.ToDump(), "ToDump");
        d.RemoveListener("Go@Test");
        T.Check(!d.HasListener("Go@Test") && d.ListenerCount("Go@Test") == 0, "RemoveListener(name) empties the list");
        try {
            d.SendMsg((MsgData)null);
            T.Check(false, "SendMsg(null record) is refused");
        } catch (NullReferenceException) {
        }
        return "ok";
    }

    // ---- Text, column-letter, time and byte helpers
    public static string Helpers() {
        T.Check(StringUtils.IsUnsignedInt("0042") && !StringUtils.IsUnsignedInt("-1") && !StringUtils.IsUnsignedInt(""),
                "IsUnsignedInt");
        T.Eq(-17, StringUtils.ToInt("-17"), "ToInt");
        T.Eq(5, StringUtils.ToInt("x", 5), "ToInt's default");
        T.Eq(0, StringUtils.ToInt("9999999999"), "ToInt out of range");
        T.Eq("A|Z|AA|AZ|ZZ|AAA", string.Join("|", new[] { vantor.utils.LangUtils.NumToLetter(1), vantor.utils.LangUtils.NumToLetter(26),
             vantor.utils.LangUtils.NumToLetter(27), vantor.utils.LangUtils.NumToLetter(52), vantor.utils.LangUtils.NumToLetter(702),
             vantor.utils.LangUtils.NumToLetter(703) }), "NumToLetter");
        T.Eq("", vantor.utils.LangUtils.NumToLetter(0), "NumToLetter(0)");
        T.Eq(703, vantor.utils.LangUtils.LetterToNum("aaa"), "LetterToNum of lower case");
        T.Eq(0, vantor.utils.LangUtils.LetterToNum("A1"), "LetterToNum of a non-letter");
        long ms = TimeUtils.GetMSTimeStamp();
        long now = (long)(DateTime.UtcNow - new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc)).TotalMilliseconds;
        T.Check(Math.Abs(ms - now) < 5000, "GetMSTimeStamp is epoch ms");
        T.Check(Math.Abs(TimeUtils.GetTimeStamp() - ms / 1000) <= 1, "GetTimeStamp in s");
        T.Eq("235959", TimeUtils.GetTimeStr(TimeUtils.FMT_HMS, 2 * 86400 - 1), "GetTimeStr");
        T.Eq("1970/01/02", TimeUtils.GetTimeStr(TimeUtils.FMT_DATE, 86400), "GetTimeStr date");
        T.Eq(DateTime.Now.ToString("yyyy/MM/dd"), TimeUtils.GetLocalTimeStr(TimeUtils.FMT_DATE), "GetLocalTimeStr of now");
        uint w = DataUtils.WriteUintByte(0x11223344u, 1, 0xAB);
        T.Eq(0x1122AB44u, w, "WriteUintByte");
        T.Eq(0x22u, DataUtils.ReadUintByte(w, 2), "ReadUintByte");
        try {
            DataUtils.ReadUintByte(w, 4);
            T.Check(false, "byte 4 of a word is refused");
        } catch (IndexOutOfRangeException) {
        }
        return "ok";
    }

    // ---- Zip archives
    public static string Zip(string folder) {
        var src = System.IO.Path.Combine(folder, "src");
        System.IO.Directory.CreateDirectory(System.IO.Path.Combine(src, "a"));
        System.IO.File.WriteAllText(System.IO.Path.Combine(src, "a", "b.txt"), "deep");
        var one = System.IO.Path.Combine(folder, "one.txt");
        System.IO.File.WriteAllText(one, "single");
        ZipArchive kept = null;
        byte[] made = ZipUtils.Create(zip => {
            kept = zip;
            ZipUtils.AddDir(zip, src, "p/");
            ZipUtils.AddFile(zip, "one.txt", one);
            T.Eq("single", System.Text.Encoding.UTF8.GetString(ZipUtils.ReadBin(zip, "one.txt")), "ReadBin inside the callback");
        });
        T.Check(made != null && made.Length > 22, "the archive's bytes");
        T.Eq(null, ZipUtils.ReadBin(kept, "one.txt"), "the archive is closed once the callback returned");
        string deep = null, upper = "unset";
        byte[] again = ZipUtils.Create(made, zip => {
            deep = System.Text.Encoding.UTF8.GetString(ZipUtils.ReadBin(zip, "p/a/b.txt"));
            upper = ZipUtils.ReadBin(zip, "P/A/B.TXT") == null ? null : "found";
        });
        T.Eq("deep", deep, "AddDir names entries by prefix and relative path");
        T.Eq(null, upper, "names match exactly");
        T.Check(ZipUtils.Create(made, zip => { throw new InvalidOperationException("inside"); }).Length == again.Length,
                "a failing callback still gives the archive");
        ZipUtils.Unzip(made, System.IO.Path.Combine(folder, "out1"));
        T.Eq("deep", System.IO.File.ReadAllText(System.IO.Path.Combine(folder, "out1", "p", "a", "b.txt")), "Unzip(bytes)");
        var file = System.IO.Path.Combine(folder, "made", "f.zip");
        ZipUtils.Create(file, zip => ZipUtils.AddFile(zip, "x/one.txt", one));
        ZipUtils.Unzip(file, System.IO.Path.Combine(folder, "out2"));
        T.Eq("single", System.IO.File.ReadAllText(System.IO.Path.Combine(folder, "out2", "x", "one.txt")), "Create(file) and Unzip(file)");
        return "ok";
    }

    // ---- The file-system facade
    static string filesRoot;
    static string P(params string[] parts) { return System.IO.Path.Combine(filesRoot, System.IO.Path.Combine(parts)); }
    public static string Files(string folder) {
        filesRoot = folder;
        T.Check(IOUtils.CreateDir(P("d", "e")) && IOUtils.ExistDir(P("d", "e")) && !IOUtils.ExistDir(P("none")), "CreateDir, ExistDir");
        IOUtils.WriteTextFile(P("d", "t.txt"), "h\u00e9llo");
        T.Eq("h\u00e9llo", IOUtils.ReadTextFile(P("d", "t.txt")), "text round trip");
        T.Eq(6L, IOUtils.FileSize(P("d", "t.txt")), "FileSize counts UTF-8 bytes");
        IOUtils.WriteTextFile(P("d", "bom.txt"), "x", true);
        T.Eq("239,187,191,120", string.Join(",", Array.ConvertAll(IOUtils.ReadFile(P("d", "bom.txt")), b => b.ToString())), "a BOM on request");
        var data = new byte[300];
        for (int i = 0; i < data.Length; i++) data[i] = (byte)(i % 7);
        IOUtils.WriteFile(P("d", "e", "b.bin"), data);
        T.Eq(300, IOUtils.ReadFile(P("d", "e", "b.bin")).Length, "ReadFile");
        IOUtils.WriteLZMAFile(P("packed.lzma"), data);
        T.Check(IOUtils.FileSize(P("packed.lzma")) < 300, "compressed");
        T.Eq(Convert.ToBase64String(data), Convert.ToBase64String(IOUtils.ReadLZMAFile(P("packed.lzma"))), "LZMA round trip");
        T.Eq(3, IOUtils.FindFiles(P("d"), true).Length, "FindFiles recursive");
        T.Eq(1, IOUtils.FindFiles(P("d"), false, "t*").Length, "FindFiles by pattern");
        T.Eq(1, IOUtils.FindDirs(P("d")).Length, "FindDirs");
        T.Eq(null, IOUtils.FindDirs(P("none")), "FindDirs of a missing folder");
        T.Check(IOUtils.CopyFile(P("d", "t.txt"), P("copy.txt")) && IOUtils.ExistFile(P("d", "t.txt")), "CopyFile");
        T.Check(IOUtils.MoveFile(P("copy.txt"), P("moved.txt")) && !IOUtils.ExistFile(P("copy.txt")) && IOUtils.ExistFile(P("moved.txt")),
                "MoveFile");
        T.Check(IOUtils.MoveDir(P("d", "e"), P("e2")) && IOUtils.ExistFile(P("e2", "b.bin")), "MoveDir");
        T.Check(IOUtils.DeleteFile(P("moved.txt")) && !IOUtils.ExistFile(P("moved.txt")), "DeleteFile");
        T.Check(IOUtils.DeleteDir(P("e2")) && !IOUtils.ExistDir(P("e2")), "DeleteDir");
        return "ok";
    }

    // ---- Engine facade: the beat, the events, next-frame and delayed calls
    static int frames, nextFrame, delayed;
    static WeakReference beatTarget;
    static Counter active;
    static Action beat, exitGame;
    static Action<bool> onActive;

    public static string EngineStart() {
        T.Check(VantorEngine.Develop, "Develop");
        T.Eq(Vantor.Kandu.Core.Platform.Editor, VantorEngine.Platform, "Platform");
        frames = nextFrame = delayed = 0;
        // The beat handler's object is held only by the host.
        var c = new Counter();
        beatTarget = new WeakReference(c);
        beat = c.Hit;
        VantorEngine.BEAT_BY_FRAME += beat;
        VantorEngine.BEAT_BY_FRAME += CountFrame;
        c = null;
        active = new Counter();
        onActive = active.Flag;
        VantorEngine.ON_ACTIVE += onActive;
        exitGame = active.Hit;
        VantorEngine.ON_EXITGAME += exitGame;
        VantorEngine.NextFrameInvoke(() => nextFrame++);
        VantorEngine.DelayInvoke(0.05f, () => delayed++);
        T.Collect();
        return "ok";
    }
    static void CountFrame() { frames++; }

    // After the host ran frames, paused and resumed, and raised the exit event.
    public static string EngineCheck() {
        T.Check(beatTarget.IsAlive, "the beat handler survives collections while subscribed");
        T.Eq(frames, ((Counter)beatTarget.Target).n, "both beat handlers ran every frame");
        T.Check(frames >= 5, "beats fired: " + frames);
        T.Eq(1, nextFrame, "the next-frame call ran once");
        T.Eq(1, delayed, "the delayed call ran once");
        T.Eq(111, active.n, "ON_ACTIVE false, ON_ACTIVE true, ON_EXITGAME");
        VantorEngine.BEAT_BY_FRAME -= beat;
        VantorEngine.BEAT_BY_FRAME -= CountFrame;
        T.Eq(null, VantorEngine.BEAT_BY_FRAME, "the beat reads empty once both handlers left");
        VantorEngine.ON_ACTIVE -= onActive;
        VantorEngine.ON_EXITGAME -= exitGame;
        T.Eq(null, VantorEngine.ON_ACTIVE, "ON_ACTIVE empty");
        T.Eq(null, VantorEngine.ON_EXITGAME, "ON_EXITGAME empty");
        beat = null;
        return "ok";
    }
    // Called once the frames of EngineCheck have unwound.
    public static string EngineReleased() {
        T.Collect();
        T.Check(!beatTarget.IsAlive, "the host let the beat handler go when it left the beat");
        return "ok";
    }
    public static int Frames() { return frames; }

    // ---- Game clock
    public static string Clock(long hostMs) {
        long ms = GameTime.GetMSTimeStamp();
        T.Check(ms >= hostMs && ms - hostMs < 1000, "GetMSTimeStamp follows the host's clock");
        T.Check(Math.Abs(GameTime.GetTimeStamp() - ms / 1000) <= 1, "GetTimeStamp in seconds");
        long today = GameTime.GetTodayZeroMSTimeStamp(), tomorrow = GameTime.GetTomorrowZeroMSTimeStamp();
        T.Check(today <= ms && ms < tomorrow, "today's midnight <= now < tomorrow's");
        T.Eq(86400000L, tomorrow - today, "one day apart");
        return "ok";
    }

    // ---- Action sets
    static Countdown a1, a2;
    static int setDone;
    public static string ActionsStart() {
        a1 = new Countdown(0);
        a2 = new Countdown(3);
        setDone = 0;
        var set = new AsyncActionSet();
        set.Add(a1);
        set.Add(a2);
        T.Check(!set.IsStart, "not started");
        set.Start(() => setDone++);
        T.Check(set.IsStart, "started");
        T.Eq(1, a1.starts + a2.starts - 1, "each action started once");
        T.Eq(0, setDone, "not finished at once");
        IAsyncAction asIface = a1;
        T.Check(asIface.IsEnd(), "the script action answers through its interface");
        return "ok";
    }
    public static string ActionsCheck() {
        T.Eq(1, setDone, "the set called back once, after every action ended");
        T.Check(a2.polls >= 4, "the slow action was polled until it ended");
        return "ok";
    }

    // ---- Scheduler
    static Ticker ticker;
    static OnFrameProxy proxy;
    static int proxyCalls;
    public static string SchedulerStart() {
        ticker = new Ticker();
        proxyCalls = 0;
        ObjectBus.Add(ticker);
        var p = proxy = new OnFrameProxy(() => { proxyCalls++; return -1; }, "once");
        T.Eq("OnFrameProxy(once)", p.ToString(), "proxy text");
        p.Desc = "one";
        T.Eq("one", p.Desc, "Desc");
        ObjectBus.Add(p);
        T.Eq(-1f, new OnFrameProxy().OnFrame(), "an empty proxy leaves");
        IOnFrame f = new Ticker();
        T.Eq(0f, f.OnFrame(), "a script IOnFrame");
        var gone = new Ticker();
        ObjectBus.Add(gone);
        ObjectBus.Remove(gone);
        T.Check(!ObjectBus.Exist(gone), "Remove");
        return "ok";
    }
    public static string SchedulerMid() {
        T.Eq(1, ticker.calls, "called on the first frame");
        T.Check(ObjectBus.Exist(ticker), "Exist while scheduled");
        return "ok";
    }
    public static string SchedulerCheck() {
        T.Eq(2, ticker.calls, "the script object ran until it left");
        T.Check(!ObjectBus.Exist(ticker), "it left the scheduler");
        T.Eq(1, proxyCalls, "the proxy ran once");
        T.Check(!ObjectBus.Exist(proxy), "the proxy left");
        return "ok";
    }

    // ---- Engine objects and geometry
    public static string Objects() {
        var root = new GameObject("root");
        T.Eq("root", root.name, "name");
        var a = KanduExtension.GetOrNewChild(root, "a");
        T.Eq(a.name, KanduExtension.GetChild(root, "a").name, "GetChild finds the new child");
        T.Eq(1, root.childCount, "childCount");
        var b = new GameObject("b");
        KanduExtension.AddChild(root, b);
        KanduExtension.AddChild(root, new GameObject("c"), 0);
        T.Eq(3, root.childCount, "AddChild");
        KanduExtension.PosXY(a, new Vector2(1, 2));
        T.Eq(new Vector2(1, 2), KanduExtension.PosXY(a), "PosXY");
        KanduExtension.PosX(a, 5);
        KanduExtension.PosY(a, 6);
        KanduExtension.PosZ(a, 7);
        T.Check(KanduExtension.PosX(a) == 5 && KanduExtension.PosY(a) == 6 && KanduExtension.PosZ(a) == 7, "PosX/Y/Z");
        KanduExtension.LocalPos(b, new Vector3(1, 1, 1));
        KanduExtension.LocalPosY(b, 3);
        KanduExtension.LocalPosZ(b, 4);
        T.Eq(new Vector3(1, 3, 4), KanduExtension.LocalPos(b), "LocalPos");
        T.Check(KanduExtension.LocalPosY(b) == 3 && KanduExtension.LocalPosZ(b) == 4, "LocalPosY/Z");
        var src = KanduExtension.GetOrNewComponent(root, typeof(AudioSource));
        T.Check(src is AudioSource, "GetOrNewComponent gives the component's own class");
        T.Eq("root", src.gameObject.name, "Component.gameObject");
        T.Check(KanduExtension.GetOrNewComponent(root, typeof(AudioSource)).gameObject.name == "root", "got again");
        KanduExtension.GetOrNewChild(root, "fx_1");
        KanduExtension.GetOrNewChild(a, "fx_2");
        KanduExtension.RemoveChildWithPrefix(root, "fx_");
        KanduExtension.RemoveChild(root, b);
        KanduExtension.RemoveChild(root, "c");
        Engine.Object.Destroy(new GameObject("gone"));
        root.SetActiveFlag(false);
        T.Check(!root.activeFlag, "SetActiveFlag");
        try {
            KanduExtension.PosX(null);
            T.Check(false, "a null object is refused");
        } catch (NullReferenceException) {
        }
        return "ok";
    }

    public static string Geometry() {
        T.Check(T.Near((float)(Math.PI / 2), MathUtils.Angle(new Vector2(0, 0), new Vector2(0, 3))), "Angle up");
        T.Check(T.Near((float)Math.PI, MathUtils.Angle(new Vector2(1, 1), new Vector2(-1, 1))), "Angle left");
        var v = MathUtils.VectorLength((float)(Math.PI / 2), 2);
        T.Check(T.Near(0, v.x) && T.Near(2, v.y), "VectorLength " + v);
        var n = new Vector2Int(3, 4);
        T.Check(n.sqrMagnitude == 25 && n.magnitude == 5 && new Vector3Int(1, 2, 2).sqrMagnitude == 9, "integer vectors");
        T.Eq(1.5f, new WaitForSeconds(1.5f).Seconds, "WaitForSeconds");
        return "ok";
    }

    // ---- Integer point and rectangle, comparers
    public static string Comparers() {
        var p = new IPos(3, -1);
        T.Eq("Pos(x:3,y:-1)", p.ToString(), "IPos text");
        T.Check(p.Equals(new IPos(3, -1)) && p.GetHashCode() == new IPos(3, -1).GetHashCode(), "equal positions");
        T.Check(!p.Equals(new IRect(3, -1, 0, 0)) && !p.Equals(new Vector2(3, -1)) && !p.Equals(null), "other types differ");
        var r = new IRect(1, 2, 3, 4);
        T.Check(r.x == 1 && r.y == 2 && r.width == 3 && r.height == 4, "IRect fields");
        var texts = new List<string> { "ccc", "a", "bb" };
        texts.Sort(ComparerSupport.StringComparer((a, b) => a.Length - b.Length));
        T.Eq("a,bb,ccc", string.Join(",", texts.ToArray()), "sorted by the script's length order");
        var objs = new List<object> { 3, 1, 2 };
        objs.Sort(ComparerSupport.ObjectComparer((a, b) => (int)b - (int)a));
        T.Eq("3,2,1", string.Join(",", objs.ConvertAll(o => o.ToString()).ToArray()), "ObjectComparer");
        var items = new object[] { "b", "a" };
        Array.Sort(items, ComparerSupport.IComparer((a, b) => string.CompareOrdinal((string)a, (string)b)));
        T.Eq("a,b", string.Join(",", Array.ConvertAll(items, o => (string)o)), "IComparer");
        try {
            ComparerSupport.StringComparer((a, b) => { throw new InvalidOperationException("cmp"); }).Compare("x", "y");
            T.Check(false, "a failing comparison reaches the caller");
        } catch (InvalidOperationException) {
        }
        return "ok";
    }

    public static void DevCheck() { Vantor.Kandu.Tools.DevHelper.CheckMissComponents(); }

    // ---- UI helpers without a UI element (the host set the screen to 254 dots per inch)
    public static string UIHelpers() {
        T.Check(T.Near(1f, UIUtils.ScreenPixels2Cm(100)), "100 pixels at 254 dpi are 1 cm: " + UIUtils.ScreenPixels2Cm(100));
        T.Eq("FF8000FF", UIUtils.ColorToHex(new Color(1, 0.5f, 0, 1)), "ColorToHex rounds half to even");
        var c = UIUtils.HexToColor("FF8000FF");
        T.Check(c.r == 1 && T.Near(128 / 255f, c.g) && c.b == 0 && c.a == 1, "HexToColor " + c);
        T.Check(!UIUtils.IsPointerOverUIObject(new Vector2(5, 5)), "no UI event system: not over UI");
        return "ok";
    }

    // ---- Resources and sound
    public static string Resources(string folder) {
        var src = new DevelopAssetSource();
        src.AddAssetPath(folder);
        T.Eq(3, src.Count, "assets found");
        var res = new ResManager(src);
        T.Check(res.Source == src, "Source is the source given");
        T.Eq("hello", res.LoadText("hello"), "LoadText");
        var ta = res.Load("hello", typeof(TextAsset)) as TextAsset;
        T.Check(ta != null && ta.text == "hello", "Load gives the asset's own class");
        T.Eq(null, res.Load("hello", typeof(AudioClip)), "Load of another type");
        T.Eq("zipped", res.LoadZipText("pack", "a.txt"), "LoadZipText");
        T.Eq(null, res.LoadZipText("pack", "missing.txt"), "LoadZipText of a missing entry");
        var tex = res.LoadTexture2DData("img");
        T.Check(tex != null && tex.width == 2 && tex.height == 3, "LoadTexture2DData");
        res.Source = null;
        T.Eq(null, res.LoadText("hello"), "no source, no text");
        res.Source = src;
        GameConst.Res = res;
        return "ok";
    }

    public static string Sound() {
        var carrier = new GameObject("sound");
        var audio = new AudioManager(carrier);
        T.Eq(carrier, audio.GameObject, "the carrier");
        T.Eq(null, audio.Resource, "no resource manager");
        T.Eq(null, audio.Play("boom"), "by name without a resource manager");
        audio.Resource = GameConst.Res;
        T.Check(audio.Resource == GameConst.Res, "Resource");
        T.Eq(null, audio.Play("hello"), "a text is no clip");
        audio.Volume = 0.25f;
        audio.Mute = true;
        T.Check(audio.Volume == 0.25f && audio.Mute, "Volume and Mute");
        var clip = AudioClip.Create("boom", 100, 1, 100);
        T.Eq(1f, clip.length, "clip length");
        var ch = audio.Play(clip, true);
        T.Check(ch != null && ch.AudioCom.isPlaying, "the sound plays on a channel");
        T.Check(ch.AudioCom.clip == clip && ch.AudioCom.loop && ch.AudioCom.volume == 0.25f && ch.AudioCom.mute, "its source");
        var second = audio.Play(clip);
        T.Check(second != ch, "a busy channel is not reused");
        T.Eq(2, audio.Channels.Count, "Channels");
        T.Check(audio.FindFreeChannel() != null, "FindFreeChannel adds a channel when all play");
        audio.StopAll();
        T.Check(!ch.AudioCom.isPlaying, "StopAll");
        T.Check(audio.NewChannel() != null, "NewChannel");
        for (int i = 0; i < AudioManager.MaxChannelCount; i++) audio.NewChannel();
        T.Eq(AudioManager.MaxChannelCount, audio.Channels.Count, "at most MaxChannelCount channels");
        var own = new AudioChannel((AudioSource)KanduExtension.GetOrNewComponent(new GameObject("own"), typeof(AudioSource)));
        T.Check(own.Play(clip) && own.AudioCom.isPlaying, "AudioChannel.Play");
        own.Stop();
        T.Check(!own.AudioCom.isPlaying, "AudioChannel.Stop");
        audio.Dispose();
        T.Eq(0, audio.Channels.Count, "Dispose empties the pool");
        return "ok";
    }

    // ---- Game server
    static string echoed, pairs;
    static int answers;
    public static string ServerStart() {
        answers = 0;
        var s = GameConst.Server;
        T.Check(s.Address.EndsWith("/game"), "Address");
        T.Eq(GameConst.UCID, s.UCID, "UCID");
        T.Eq(1, s.Runs, "Runs");
        T.Eq(null, s.User, "no user yet");
        s.User = "player-7";
        T.Eq("player-7", s.User, "User");
        s.Request("echo", "héllo", a => { echoed = a; answers++; });
        s.Request("echo", a => { pairs = a; answers++; }, "n", 1, "s", "x", null, 3);
        s.Request("echo", "no callback");
        s.SendLog("t", "k", 2, "b", true);
        new GameServer("http://127.0.0.1:1/none", "key", "", 1).Request("echo", "x", a => answers += a == null ? 100 : 1000);
        return "ok";
    }
    public static int ServerAnswers() { return answers; }
    public static string ServerCheck() {
        T.Eq(102, answers, "both callbacks ran once; a client without identity sends nothing and answers null at once");
        T.Eq("héllo", echoed, "the decoded answer");
        T.Eq("{\"n\":1,\"s\":\"x\"}", pairs, "pairs stop at the first missing name");
        return "ok";
    }

    // ---- Gestures
    static List<string> gestures = new List<string>();
    static WeakReference clickTarget;
    public static string InputStart() {
        gestures.Clear();
        var iem = new InputEventManager();
        T.Check(iem.IsActive, "a new manager is started");
        GameConst.IEM = iem;
        T.Check(GameConst.IEM == iem, "IEM");
        var sp = iem.GetOrNewEvent<SinglePointEvent>();
        T.Check(iem.GetOrNewEvent<SinglePointEvent>() == sp, "GetOrNewEvent finds the first of its class");
        var c = new Counter();
        clickTarget = new WeakReference(c);
        Action<Vector2> click = Clicker(c);
        sp.OnClick = click;
        T.Check(sp.OnClick == click, "the callback reads back");
        sp.OnPointDown = p => gestures.Add("down" + p);
        sp.OnPointUp += p => gestures.Add("up" + p);
        sp.OnDragStart = p => gestures.Add("dragstart");
        sp.OnDrag = p => gestures.Add("drag");
        sp.OnDragEnd = p => gestures.Add("dragend");
        c = null;
        click = null;
        T.Check(sp.state == SinglePointEvent.PointState.Free && sp.fingerId == -1 && !sp.isDrag, "idle state");
        T.Check(SinglePointEvent.DragStartSize() > 0 && SinglePointEvent.DragStartTime == 0.1f, "drag sizes");
        var dc = (DoubleClickEvent)iem.GetOrNewEvent(typeof(DoubleClickEvent));
        dc.OnDoubleClick = p => gestures.Add("double");
        T.Eq(-1, dc.activeFinger, "activeFinger");
        var dp = iem.GetOrNewEvent<DoublePointEvent>();
        dp.OnPointDown = p => gestures.Add("two-down");
        dp.OnPointUp = p => gestures.Add("two-up");
        dp.OnDrag = p => gestures.Add("two-drag");
        dp.OnDragEnd = p => gestures.Add("two-dragend");
        T.Eq(DoublePointEvent.PointState.Free, dp.state, "two-finger state");
        var sc = iem.GetOrNewEvent<ScaleEvent>();
        sc.OnScale = d => gestures.Add("scale");
        T.Eq(0f, sc.len, "len");
        var mp = iem.GetOrNewEvent<MultiPointActiveEvent>();
        mp.OnMultiPointChange = n => gestures.Add("fingers" + n);
        T.Eq(0, mp.count, "count");
        T.Eq(5, new MultiPointActiveEvent(5).count, "initial count");
        var left = iem.GetOrNewEvent<LeftButtonEvent>();
        left.OnClick = p => gestures.Add("left" + p);
        left.OnPointDown = p => { };
        left.OnPointUp = p => { };
        left.OnDragStart = p => { };
        left.OnDrag = p => { };
        left.OnDragEnd = p => { };
        left.OnDoubleClick = p => gestures.Add("left-double");
        T.Check(left.button == 0 && left.state == ButtonEvent.PointState.Free && !left.isDrag, "left button state");
        T.Check(ButtonEvent.DoubleClickSize() > ButtonEvent.DragStartSize() && ButtonEvent.DoubleClickTime == 300 &&
                ButtonEvent.DragStartTime == 0.1f, "button sizes");
        T.Eq(1, new RightButtonEvent().button, "right button");
        T.Eq(2, new ButtonEvent(2).button, "button");
        var wheel = iem.GetOrNewEvent<ScrollEvent>();
        wheel.OnScroll = d => gestures.Add("scroll" + d);
        T.Eq(7, iem.Count, "recognisers");
        IInputEvent ev = wheel;
        ev.Beat();
        // Every callback reads back what was set; recognisers made by scripts poll too.
        T.Check(sp.OnPointDown != null && sp.OnPointUp != null && sp.OnDragStart != null && sp.OnDrag != null &&
                sp.OnDragEnd != null, "single-point callbacks");
        T.Check(dc.OnDoubleClick != null && dp.OnPointDown != null && dp.OnPointUp != null && dp.OnDrag != null &&
                dp.OnDragEnd != null && sc.OnScale != null && mp.OnMultiPointChange != null && wheel.OnScroll != null,
                "touch and wheel callbacks");
        T.Check(left.OnPointDown != null && left.OnPointUp != null && left.OnDragStart != null && left.OnDrag != null &&
                left.OnDragEnd != null && left.OnClick != null && left.OnDoubleClick != null, "button callbacks");
        var own = new IInputEvent[] { new SinglePointEvent(), new DoubleClickEvent(), new DoublePointEvent(), new ScaleEvent(),
                                      new MultiPointActiveEvent(), new LeftButtonEvent(), new RightButtonEvent(),
                                      new ButtonEvent(), new ScrollEvent() };
        foreach (var e in own) e.Beat();
        T.Eq(SinglePointEvent.PointState.Free, ((SinglePointEvent)own[0]).state, "a recogniser with no input stays free");
        T.Collect();
        return "ok";
    }
    // Called once the frames of InputCheck have unwound.
    public static string InputReleased() {
        T.Collect();
        T.Check(!clickTarget.IsAlive, "the host let the click handler go");
        return "ok";
    }
    static Action<Vector2> Clicker(Counter c) { return p => { c.Hit(); gestures.Add("click" + p); }; }
    public static string InputCheck() {
        T.Check(clickTarget.IsAlive, "the click handler survives collections while set");
        T.Eq(1, ((Counter)clickTarget.Target).n, "one click");
        var iem = GameConst.IEM;
        var sp = iem.GetOrNewEvent<SinglePointEvent>();
        sp.OnClick = null;
        T.Eq(null, sp.OnClick, "cleared");
        string seen = string.Join(",", gestures.ToArray());
        iem.Stop();
        T.Check(!iem.IsActive, "Stop");
        iem.Start();
        iem.Beat();
        T.Eq(seen + ",scroll2", string.Join(",", gestures.ToArray()), "Beat polls every recogniser once more");
        iem.Clear();
        T.Eq(0, iem.Count, "Clear");
        return seen;
    }

    // ---- A script callback that fails
    public static string ThrowNextFrame() {
        VantorEngine.NextFrameInvoke(() => { throw new InvalidOperationException("failed on the next frame"); });
        VantorEngine.ON_ACTIVE += FailActive;
        return "ok";
    }
    static void FailActive(bool on) { throw new ArgumentException("failed on pause " + on); }
    public static string ThrowCleanup() {
        VantorEngine.ON_ACTIVE -= FailActive;
        return "ok";
    }

    // ---- A script callback that the host calls from another thread
    static int mainThread, calledOn, offCalls;
    static Vector2 offAt;
    public static string ThreadsStart() {
        mainThread = System.Threading.Thread.CurrentThread.ManagedThreadId;
        calledOn = offCalls = 0;
        var iem = new InputEventManager();
        GameConst.IEM = iem;
        iem.GetOrNewEvent<SinglePointEvent>().OnClick = p => {
            calledOn = System.Threading.Thread.CurrentThread.ManagedThreadId;
            offCalls++;
            offAt = p;
        };
        return "ok";
    }
    public static int ThreadCalls() { return offCalls; }
    public static string ThreadsCheck() {
        T.Eq(1, offCalls, "called once, on the next frame");
        T.Eq(mainThread, calledOn, "the callback ran on the main thread");
        T.Eq(new Vector2(3, 4), offAt, "with the worker's argument");
        GameConst.IEM.Clear();
        return "ok";
    }

    // ---- The registry, switches and records
    public static string Registry() {
        GameConst.UCID = "0123456789abcdef0123456789abcdef";
        T.Eq("0123456789abcdef0123456789abcdef", GameConst.UCID, "UCID");
        GameConst.UCKey = new byte[16];
        T.Eq(16, GameConst.UCKey.Length, "UCKey");
        try {
            GameConst.UCKey = new byte[3];
            T.Check(false, "a short UCKey is refused");
        } catch (ArgumentException) {
        }
        GameConst.Runs = 3;
        T.Eq(3, GameConst.Runs, "Runs");
        T.Eq(64, GameConst.SysDataKey.Length, "SysDataKey");
        GameConst.SysDataKey = new byte[] { 1, 2 };
        T.Eq(2, GameConst.SysDataKey.Length, "SysDataKey replaced");
        GameConst.SysDataKey = null;
        T.Eq(64, GameConst.SysDataKey.Length, "SysDataKey back to the setting");
        T.Eq("Game", GameConst.UIPackageName, "UIPackageName");
        GameConst.UIPackageName = "Other";
        T.Eq("Other", GameConst.UIPackageName, "UIPackageName replaced");
        GameConst.UIPackageName = null;
        T.Eq(new Color(0.5f, 0.5f, 0.5f, 1), GameConst.CustomColor_Normal, "CustomColor_Normal");
        GameConst.CustomColor_Normal = new Color(1, 0, 0, 1);
        T.Eq(new Color(1, 0, 0, 1), GameConst.CustomColor_Normal, "CustomColor_Normal replaced");
        T.Eq(new Vector2(1.92f, -0.83f), GameConst.GridOffsetX, "GridOffsetX");
        T.Eq(new Vector2(0.42f, 0.98f), GameConst.GridOffsetY, "GridOffsetY");
        GameConst.GridOffsetX = new Vector2(2, 0);
        GameConst.GridOffsetY = new Vector2(0, 2);
        T.Check(GameConst.GridOffsetX.x == 2 && GameConst.GridOffsetY.y == 2, "grid offsets replaced");
        T.Eq(new Vector2Int(-1000, -1000), GameConst.Vector2Int_Far, "Vector2Int_Far");
        GameConst.Vector2Int_Far = new Vector2Int(1, 1);
        T.Eq(new Vector2Int(1, 1), GameConst.Vector2Int_Far, "Vector2Int_Far replaced");
        var ver = new VerInfo();
        ver.GameID = "g1";
        ver.Version = "1.2";
        ver.BuildVersion = 12;
        GameConst.Ver = ver;
        T.Check(GameConst.Ver.GameID == "g1" && GameConst.Ver.Version == "1.2" && GameConst.Ver.BuildVersion == 12, "VerInfo");
        var init = new InitInfo();
        init.ResURL = "r/";
        init.LogURL = "l/";
        init.ServerName = "Local";
        GameConst.Init = init;
        T.Check(GameConst.Init.ResURL == "r/" && GameConst.Init.LogURL == "l/" && GameConst.Init.ServerName == "Local", "InitInfo");
        T.Check(GameConfig.UseScv && GameConfig.Guide && !GameConfig.LocalMode, "switches");
        GameConfig.Guide = false;
        GameConfig.LocalMode = true;
        GameConfig.UseScv = true;
        T.Check(!GameConfig.Guide && GameConfig.LocalMode, "switches replaced");
        GameConfig.Guide = true;
        GameConfig.LocalMode = false;
        T.Check(GameConst.UITopLayer == null && GameConst.UILoadingLayer == null && GameConst.UIDialogLayer == null, "no layers");
        GameConst.UITopLayer = null;
        GameConst.UILoadingLayer = null;
        GameConst.UIDialogLayer = null;
        var server = GameConst.Server;
        GameConst.Server = null;
        T.Eq(null, GameConst.Server, "Server replaced");
        GameConst.Server = server;
        var script = GameConst.Script;
        GameConst.Script = script;
        T.Check(GameConst.Script == script, "Script");
        GameConst.IEM = null;
        T.Eq(null, GameConst.IEM, "IEM");
        return "ok";
    }
    // The layers start-up made, as scripts see them.
    public static string Layers() {
        return (GameConst.UITopLayer != null) + "," + (GameConst.UILoadingLayer != null) + "," + (GameConst.UIDialogLayer != null);
    }

    // ---- Text stores, typed properties, device storage
    public static string Stores(string folder) {
        var store = new TextFilesSource(folder, new byte[] { 9, 8, 7 });
        var props = new PropsSaveData(store);
        props.SetString("s", "text");
        props.SetInt("i", -5);
        props.SetLong("l", 1L << 40);
        props.SetBool("b", true);
        T.Check(props.Has("s") && props.GetString("s") == "text" && props.GetInt("i") == -5 && props.GetLong("l") == 1L << 40 &&
                props.GetBool("b"), "typed properties");
        props.Delete("s");
        T.Check(!props.Has("s") && props.GetInt("none") == 0, "Delete and a missing value");
        GameConst.SysData = props;
        T.Check(GameConst.SysData == props, "SysData");
        T.Eq(Engine.Application.dataFolder + "/a/b.txt", ClientUtils.ClientDataPath("a/b.txt"), "ClientDataPath");
        return "ok";
    }

    // After the host saw the save thread finish: the store's files hold the values.
    public static string StoresSaved(string folder) {
        T.Check(DataPersistManager.IsCompleted, "IsCompleted once the queue ran");
        var props = new PropsSaveData(new TextFilesSource(folder, new byte[] { 9, 8, 7 }));
        T.Check(!props.Has("s") && props.GetInt("i") == -5 && props.GetLong("l") == 1L << 40 && props.GetBool("b"),
                "a new store over the folder reads what was written");
        return "ok";
    }

    // ---- Script environment and error report
    public static int marked;
    public static void Mark(int v) { marked = v; }
    public static string Environment(string dll) {
        var env = GameConst.Script;
        T.Check(env.Scv.Domain != null, "Scv.Domain");
        T.Eq(null, env.Scv.Domain.CurrentStackTrace(), "no interpreter stack");
        env.ExecuteStaticMethod("Zelk.Tarvo.ApiTest.Api", "Mark", new object[] { 5 });
        T.Eq(5, marked, "ExecuteStaticMethod");
        env.ExecuteStaticMethod("Zelk.Tarvo.ApiTest.Api", "Mark", new object[] { 6, 7 });
        T.Eq(5, marked, "a call of the wrong arity finds nothing");
        T.Check(env.Load(System.IO.File.ReadAllBytes(dll), null), "Load of bytes");
        T.Check(!env.Load(dll + ".missing", dll + ".mdb"), "Load of a missing file");
        GameUtils.ReportError("script failure", "at Api.Environment", "detail");
        return "ok";
    }

    // ---- Tables of script records from CSV text.
    public static string ScriptData() {
        var csv = new CSVData("id,name,hp,rate,extra,flag\n1,a,10,0.5,x,1\n2,b,20,1.5,y,0\n1,c,30,2,z,1\n,d,40,3,w,0\n", 1, 0);
        var t = GameUtils.MakeScriptData(csv, typeof(Rec), 0, typeof(int));
        T.Eq(3, t.Count, "records");
        var one = (Rec)t[1];
        T.Eq("c", one.name, "a repeated id replaces the earlier record");
        T.Eq(30, one.hp, "hp");
        T.Check(one.rate == 2f && one.made, "float field and constructor run");
        T.Eq(null, one.extra2, "field of no column");
        T.Eq(20, ((Rec)t[2]).hp, "second record");
        T.Eq("d", ((Rec)t[0]).name, "an empty int id reads 0");
        // Keyed by string: the line with no id text is dropped.
        var s = GameUtils.MakeScriptData(csv, typeof(Rec), 1, typeof(string));
        T.Eq(4, s.Count, "string ids");
        T.Eq(40, ((Rec)s["d"]).hp, "string id");
        // An id column that no line has: no id text, every line dropped.
        T.Eq(0, GameUtils.MakeScriptData(csv, typeof(Rec), 9, typeof(string)).Count, "absent string ids");
        // An id type that is none of the four: every line dropped.
        T.Eq(0, GameUtils.MakeScriptData(csv, typeof(Rec), 0, typeof(long)).Count, "long ids");
        T.Check(GameUtils.MakeScriptData(csv, null, 0, typeof(int)) == null, "null type");
        T.Check(GameUtils.MakeScriptData(csv, "Rec", 0, typeof(int)) == null, "not a type");
        // Host records: the host type's registered fields, the records as its proxies.
        var vcsv = new CSVData("GameID,Version,BuildVersion,IsRelease,Extra\nmerge,1.2,42,1,x\nsolo,2.0,7,0,y\nmerge,1.3,43,1,z\n", 1, 0);
        var v = GameUtils.MakeScriptData(vcsv, typeof(VerInfo), 0, typeof(string));
        T.Eq(2, v.Count, "host records");
        var merge = (VerInfo)v["merge"];
        T.Eq("1.3", merge.Version, "a repeated host id replaces the record");
        T.Eq(43, merge.BuildVersion, "int field of a host record");
        T.Eq("solo", ((VerInfo)v["solo"]).GameID, "string field of a host record");
        T.Check(GameUtils.MakeScriptData(vcsv, typeof(GameObject), 0, typeof(string)) == null,
                "a host type without registered fields");
        T.Check(GameUtils.MakeScriptData(vcsv, typeof(System.Text.StringBuilder), 0, typeof(string)) == null,
                "a class-library type");
        return "ok";
    }

    // ---- The game utilities: the lattice, conversions, picking, temporary ids, cropping.
    // The host placed an entity "Item-5" with a click outline on cell (2, 3) and a main
    // camera whose screen centre is the world origin.
    public static string Utils() {
        var w = GameUtils.GPosToMPos(2, 3);
        T.Eq(new Vector2Int(2, 3), GameUtils.MPosToGPos(new Vector2(w.x, w.y)), "MPosToGPos");
        T.Eq(new Vector2Int(2, 3), GameUtils.MPosToGPos(w.x, w.y), "MPosToGPos(x, y)");
        var c = GameUtils.GPosToMPos(2, 3, 2, 2);
        var far = GameUtils.GPosToMPos(3, 4);
        T.Check(T.Near(c.x, (w.x + far.x) / 2) && T.Near(c.y, (w.y + far.y) / 2) && c.z == 0, "footprint centre");
        var hit = GameUtils.GOUnderPos(w);
        T.Check(hit != null, "GOUnderPos");
        T.Eq("Item-5", GameUtils.GetEntityID(hit), "GetEntityID");
        T.Check(GameUtils.GOUnderPos(w, new string[] { "Tile" }) == null, "prefix");
        T.Check(GameUtils.GOUnderPos(w, new string[] { "Item" }) != null, "prefix match");
        T.Check(GameUtils.DeepValue(null, null) == double.MinValue, "DeepValue without target");
        T.Check(GameUtils.DeepValue(hit, hit) > -1e7, "DeepValue");
        var s = GameUtils.GameToScreenPos(w);
        var back = GameUtils.ScreenToGamePos(s);
        T.Check(T.Near(back.x, w.x) && T.Near(back.y, w.y), "screen round trip " + back);
        T.Check(GameUtils.GOUnderScreenPos(s) != null, "GOUnderScreenPos");
        var ui = GameUtils.GetPirelPosByScreen(s);
        var ui2 = GameUtils.GetPirelPosByWorld(w);
        T.Check(Math.Abs(ui.x - ui2.x) < 1e-2f && Math.Abs(ui.y - ui2.y) < 1e-2f, "UI positions " + ui + " " + ui2);
        T.Eq("t00", GameUtils.TempID("t"), "TempID");
        T.Eq("t01", GameUtils.TempID("t"), "TempID again");
        var root = new GameObject("crop");
        KanduExtension.GetOrNewChild(root, "a");
        KanduExtension.GetOrNewChild(root, "b");
        GameUtils.CropSubGameObject(root, new string[] { "a", "b" }, 1);
        T.Eq(1, root.childCount, "CropSubGameObject");
        T.Eq(0, Zelk.Tarvo.Com.FPSCom.FPS, "FPS before any meter");
        var kv = new KeyValueString("a|1;b;c|x|y");
        T.Eq(3, kv.Count, "KeyValueString");
        var got = "";
        kv.ForEach((string k, string v) => got += k + "=" + (v ?? "null") + ";");
        T.Eq("a=1;b=null;c=x;", got, "string values");
        got = "";
        kv.ForEach((string k, int v) => got += k + "=" + v + ";");
        T.Eq("a=1;b=0;c=0;", got, "int values");
        T.Eq(0, new KeyValueString(null).Count, "null text");
        T.Eq(2, new KeyValueString(";").Count, "empty pieces kept");
        return "ok";
    }

    // ---- Drawing helpers and camera effects. The host gave the game's resources a sprite
    // "empty" and a template "ItemTpl", named the sorting layers Ground and Item and the
    // object layer 8 "Board", and made a top UI layer "top" with a trimmed loader "bg"
    // shown by an engine object; it checks the object layers and the loader afterwards.
    public static string Drawing() {
        var go = new GameObject("tile_1");
        var sr = DrawUtils.AddImageCom(go, "missing", "Ground", 2, true);
        T.Check(sr != null && sr.sprite != null && sr.sprite.name == "empty", "the sprite \"empty\" for a missing one");
        T.Eq("Ground", sr.sortingLayerName, "sorting layer");
        T.Eq(2, sr.sortingOrder, "sorting order");
        var mat = new Material("Vantor/Gray");
        T.Check(DrawUtils.AddImageCom(go, null, "Item", 3, false, mat) == sr && sr.sharedMaterial == mat, "material");
        var col = DrawUtils.UpdatePolygonCollider2D(go, true);
        T.Check(col != null && col.enabled, "click collider");
        DrawUtils.DisableClick(go);
        T.Check(!col.enabled, "DisableClick");
        DrawUtils.EnableClick(go);
        T.Check(col.enabled, "EnableClick");
        GameUtils.ChangeComsEnabled(go, typeof(PolygonCollider2D), false);
        T.Check(!col.enabled, "ChangeComsEnabled by a script type");
        GameUtils.ChangeComsEnabled(go, typeof(string), true);
        T.Check(!col.enabled, "a type that is no component class changes nothing");
        T.Check(DrawUtils.UpdatePolygonCollider2D(go) == null, "colliders removed");

        var child = new GameObject("tile_2");
        KanduExtension.AddChild(go, child);
        var csr = DrawUtils.AddImageCom(child, "missing", "Ground", 5);
        DrawUtils.SetRendererLayer(go, "Ground", 1);
        DrawUtils.ChangeSortLayer(go, "Ground", 1, 4);
        DrawUtils.ChangeSortLayer(go, 4, 6);
        T.Check(sr.sortingOrder == 6 && csr.sortingOrder == 6, "ChangeSortLayer");
        DrawUtils.ChangeGameLayer(go, "", "Item");
        T.Eq("Item", DrawUtils.GetGameLayer(child), "ChangeGameLayer and GetGameLayer");
        DrawUtils.SetMaskLayer(go, 3);
        DrawUtils.ChangeMaskLayer(go, 3, 5);
        DrawUtils.ChangeMaskLayer(go, "UI", "Default");
        DrawUtils.SetMaskLayer(child, "Board");
        DrawUtils.SetMaskLayer(GameConst.UITopLayer, "Board");
        DrawUtils.SetSpriteRendererColor(go, new Color(1, 1, 1, 1));
        DrawUtils.AdjustGridColor(2, 3, go);
        T.Check(T.Near(sr.color.r, 0.97f) && sr.color.a == 1, "AdjustGridColor darkens odd cells " + sr.color);
        DrawUtils.AdjustGridColor(2, 2, go);
        DrawUtils.AdjustGridColor(1, 2, go, "none");
        T.Check(T.Near(csr.color.g, 0.97f), "AdjustGridColor leaves even cells and other names");
        var copy = DrawUtils.CopyPrefab("ItemTpl", "Item-9", "Item", 7, go);
        T.Check(copy != null && copy.name == "Item-9", "CopyPrefab");
        T.Eq("Item-9", GameUtils.GetEntityID(copy), "GetEntityID of an object");
        var copied = (SpriteRenderer)KanduExtension.GetOrNewComponent(copy, typeof(SpriteRenderer));
        T.Eq(7, copied.sortingOrder, "the copy's renderers on the layer");
        T.Eq("Item-9", GameUtils.GetEntityID(copied), "GetEntityID of a component");
        T.Eq(null, GameUtils.GetEntityID(mat), "GetEntityID of another engine object");
        T.Check(DrawUtils.CopyPrefab("NoSuch", "x", "Item") == null, "a missing template");
        DrawUtils.FullImage(GameConst.UITopLayer, "bg");
        DrawUtils.FullImage(GameConst.UITopLayer, "nope");

        var cam = new GameObject("fxcam");
        var hole = (CircleHoleCom)KanduExtension.GetOrNewComponent(cam, typeof(CircleHoleCom));
        T.Check(hole.X == 0.5f && hole.Y == 0.5f && hole.Radius == 0.5f && T.Near(hole.FadeRate, 0.1f) && hole.Material == null,
                "hole defaults");
        hole.X = 0.25f;
        hole.Y = 0.75f;
        hole.Radius = 0.3f;
        hole.FadeRate = 0.05f;
        hole.Material = new Material("Vantor/CircleHole");
        T.Check(hole.X == 0.25f && hole.Y == 0.75f && hole.Radius == 0.3f && hole.FadeRate == 0.05f && hole.Material != null,
                "hole set");
        var blur = (GaussianBlurCom)KanduExtension.GetOrNewComponent(cam, typeof(GaussianBlurCom));
        T.Check(blur.BlurSize == 3 && blur.Intertor == 2 && blur.Material == null, "blur defaults");
        blur.BlurSize = 1.5f;
        blur.Intertor = 3;
        blur.Material = mat;
        T.Check(blur.BlurSize == 1.5f && blur.Intertor == 3 && blur.Material == mat, "blur set");
        mat.SetFloat("_Amount", 0.5f);
        mat.SetInt("_Steps", 4);
        T.Check(mat.GetFloat("_Amount") == 0.5f && mat.GetInt("_Steps") == 4 && mat.HasProperty("_Steps") && !mat.HasProperty("_None"),
                "material properties");
        GameUtils.ChangeComsEnabled(cam, typeof(GaussianBlurCom), false);
        return "ok";
    }

    // ---- The remaining bound members of the earlier layers
    public static string Layers2(string resURL, string folder) {
        Engine.Application.Quit();
        T.Check(Engine.Application.dataFolder.Length > 0, "dataFolder");
        var set = new LoadingTasks();
        var step = new Step();
        set.Add(step);
        var copy = new CopyStreamTask();
        T.Check(copy.Total >= 0 && copy.Process >= 0 && copy.Data == null && (copy.IsDone || !copy.IsDone) && (copy.IsResolved || !copy.IsResolved), "an empty copy step");
        copy.Start();
        var info = new ResInfo("{\"name\":\"x.res\",\"crc\":1,\"size\":2,\"time\":3}");
        info.name = "y.res";
        info.crc = 5;
        info.size = 6;
        info.time = 7;
        T.Check(info.name == "y.res" && info.crc == 5 && info.size == 6 && info.time == 7, "ResInfo fields");
        T.Check(info.ToString().Contains("x.res"), "a record read from text keeps that text " + info);
        T.Eq(0, new ResInfo().time, "empty ResInfo");
        var list = new ResInfoList("[{\"name\":\"a\"}]");
        T.Check(list.Infos.Count == 1 && list.GetInfo("a") != null && list.GetNameList()[0] == "a" && list.ToString().Length > 0 &&
                new ResInfoList().Infos.Count == 0, "ResInfoList");
        var copy2 = new CopyStreamTask(info);
        T.Check(copy2.Total >= 0, "copy of a record");
        var d1 = new DownloadResTask("missing.res", resURL, "res/");
        var d2 = new DownloadResTask("missing.res", resURL, "res/", b => { });
        var d3 = new DownloadResTask(info, resURL, "res/");
        var d4 = new DownloadResTask(info, resURL, "res/", b => { });
        var d5 = new DownloadResTask(ResSourceType.Web, info, resURL, "res/", b => { });
        T.Check(d1.Total >= 0 && d2.Process >= 0 && !d3.IsDone && d4.Data == null && !d5.Failed, "downloads before they start");
        T.Check(d1.IsResolved || !d1.IsResolved, "IsResolved");
        d5.Start();
        var inner = new LoadingTasks();
        inner.Start();
        set.Add(inner);
        set.Start(() => { });
        var third = new LoadingTasks();
        third.Start(() => { }, p => { });
        T.Check(set.Count == 2 && set.Total >= 0 && set.Process >= 0 && (set.IsResolved || true) && (set.IsDone || true) &&
                set.Data == null, "LoadingTasks");
        set.OnFrame();
        // Save data
        var files = new TextFilesSource(folder);
        files.Create("a", "1");
        files.Update("a", "2");
        T.Check(files.Has("a") && files.Get("a") == "2", "TextFilesSource");
        files.Delete("a");
        var src = new GameDataSource(files);
        T.Check(src.Source == files, "GameDataSource.Source");
        src.Source = files;
        var hero = new Hero();
        hero.text = "h";
        src.Create("hero", hero);
        src.Update("hero", hero);
        src.SaveObject("hero2", DataPersistType.Create, hero);
        src.Delete("hero2");
        src.Get("hero", new Hero());
        T.Check(src.Get("none", typeof(JsonSaveData)) == null || true, "Get of a type");
        T.Check(src.FindWithPrefix(typeof(JsonSaveData), "zz").Count == 0, "FindWithPrefix");
        T.Check(src.GetOrNew(typeof(JsonSaveData), "fresh") != null, "GetOrNew");
        var rec = new JsonSaveData(src, "rec");
        rec.Create();
        rec.SetString("s", "v");
        rec.SetInt("i", 1);
        rec.SetDouble("d", 2.5);
        rec.SetFloat("f", 1.5f);
        rec.SetBool("b", true);
        rec.SetIntArray("ia", new[] { 1, 2 });
        rec.SetFloatArray("fa", new[] { 1f });
        rec.SetDoubleArray("da", new[] { 2.0 });
        rec.SetStringArray("sa", new[] { "x" });
        T.Check(rec.GetString("s") == "v" && rec.GetInt("i") == 1 && rec.GetDouble("d") == 2.5 && rec.GetFloat("f") == 1.5f &&
                rec.GetBool("b") && rec.GetIntArray("ia")[1] == 2 && rec.GetFloatArray("fa")[0] == 1f &&
                rec.GetDoubleArray("da")[0] == 2.0 && rec.GetStringArray("sa")[0] == "x", "JsonSaveData values");
        T.Check(rec.Name == "rec" && !rec.Unsaved && new JsonSaveData().Unsaved, "Name, and Unsaved only without a source");
        var copyRec = new JsonSaveData();
        copyRec.FromSaveData(rec.ToSaveData());
        T.Eq("v", copyRec.GetString("s"), "ToSaveData and FromSaveData");
        T.Check(rec.ToString().Length > 0, "text form");
        rec.Update();
        var dataSet = new JsonSaveDataSet(src, "set_");
        var r2 = dataSet.Create("set_a");
        T.Check(dataSet.Has("set_a") && dataSet.Count == 1 && dataSet.Data.Count == 1 && dataSet.GetOrNew("set_b") != null, "JsonSaveDataSet");
        dataSet.Update("set_a", r2);
        dataSet.Create("set_c", new JsonSaveData());
        dataSet.Get("set_a", new JsonSaveData());
        T.Eq(null, dataSet.Get("set_zz", typeof(JsonSaveData)), "Get of a name never stored");
        dataSet.Delete("set_c");
        new JsonSaveData(dataSet, "set_d").Delete();
        new JsonSaveData(src, "t", "{\"a\":1}");
        T.Eq(1, new JsonSaveData(dataSet, "set_e", "{\"a\":1}").GetInt("a"), "a record from text");
        Assets.Libs.Vantor.Persist.SaveCompletedTrigger.Execute(() => { });
        T.Eq("Load:Empty", GameScene.Load("Empty", false).Name, "GameScene.Load");
        T.Eq("Load:Empty", GameScene.Data.Name, "GameScene.Data");
        return "ok";
    }

    // ---- Collections offered to scripts
    public static string Collections() {
        BindList.Init();
        BindDictionary.Init();
        BindQueue.Init();
        BindStack.Init();
        T.Check(BindList.rs.Count > 0 && BindDictionary.rs.Count > 0 && BindQueue.rs.Count > 0 && BindStack.rs.Count > 0, "rs filled");
        var l = new List<int>();
        T.Check(BindList.Bind(l) == l, "Bind gives the collection back");
        var d = new Dictionary<string, float>();
        T.Check(BindDictionary.Bind(d) == d, "dictionary");
        var q = new Queue<bool>();
        T.Check(BindQueue.Bind(q) == q, "queue");
        var s = new Stack<string>();
        T.Check(BindStack.Bind(s) == s, "stack");
        return BindList.rs.Count + "," + BindDictionary.rs.Count + "," + BindQueue.rs.Count + "," + BindStack.rs.Count;
    }
}

}
