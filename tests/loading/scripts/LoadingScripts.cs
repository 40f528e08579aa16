// Script classes that the loading tests drive.
using System;
using System.Collections.Generic;
using Vantor.Kandu.Loading;
using Vantor.Kandu.Res;

namespace Zelk.Tarvo.LoadingTest {

// A loading step written in script.
public class ScriptStep : ILoadingTask {
    public int starts;
    bool done;
    public float Total { get { return 4; } }
    public float Process { get { return done ? 4 : 1; } }
    public bool IsResolved { get { return true; } }
    public bool IsDone { get { return done; } }
    public void Start() { starts++; done = true; }
    public byte[] Data { get { return new byte[] { 1, 2, 3 }; } }
}

public static class LoadingScripts {
    public static bool ended;
    public static string summary;
    public static List<float> progress = new List<float>();
    static LoadingTasks set;

    public static void Run(string resURL) {
        ended = false;
        progress.Clear();
        set = new LoadingTasks();
        var step = new ScriptStep();
        set.Add(step);
        byte[] got = null;
        int calls = 0;
        var dl = new DownloadResTask("pkg.res", resURL, "res/", b => { got = b; calls++; });
        var missing = new DownloadResTask("missing.res", resURL, "res/");
        set.Add(dl);
        set.Add(missing);
        set.Start(() => {
            ended = true;
            summary = step.starts + "|" + calls + "|" + got.Length + "|" + dl.Failed + "|" + missing.Failed + "|" +
                      (missing.Data == null) + "|" + set.Count;
        }, p => progress.Add(p));
    }

    public static string Records() {
        var info = new ResInfo("{\"name\":\"a.res\",\"crc\":4000000000,\"size\":5,\"time\":3}");
        var list = new ResInfoList("[{\"name\":\"x\",\"crc\":1},{\"name\":\"y\",\"size\":2}]");
        var names = list.GetNameList();
        var empty = new ResInfo();
        empty.name = "n";
        empty.crc = 7;
        return info.name + "|" + info.crc + "|" + info.size + "|" + list.Infos.Count + "|" + list.Infos[1].size + "|" +
               names[0] + names[1] + "|" + (list.GetInfo("z") == null) + "|" + empty;
    }
}

}
