// The collection instantiations and members that scripts can rely on. Scripts run on a
// runtime with native generics, so every instantiation already exists; Bind touches each
// covered member once (what it reads goes into rs) and Init binds every listed element
// type. Nothing in the host runs them.
using System;
using System.Collections;
using System.Collections.Generic;

namespace Helvo.Core.BindLib {

public static class BindList {
    public static List<object> rs = new List<object>();

    public static void Init() {
        Bind(new List<byte>());
        Bind(new List<int>());
        Bind(new List<long>());
        Bind(new List<float>());
        Bind(new List<double>());
        Bind(new List<string>());
    }

    public static List<T> Bind<T>(List<T> list) {
        var l = new List<T>();
        l.Add(default(T));
        l.AddRange(new T[] { default(T), default(T) });
        rs.Add(l[0]);
        l[0] = default(T);
        rs.Add(l.Count);
        rs.Add(l.Contains(default(T)));
        var arr = new T[l.Count];
        l.CopyTo(arr);
        rs.Add(arr.Length);
        l.ForEach(x => rs.Add(x));
        rs.Add(l.GetRange(0, 1).Count);
        using (var e = l.GetEnumerator()) {
            while (e.MoveNext()) rs.Add(e.Current);
        }
        rs.Add(l.ToArray().Length);
        rs.Add(l.IndexOf(default(T)));
        rs.Add(l.IndexOf(default(T), 1));
        rs.Add(l.IndexOf(default(T), 0, 1));
        rs.Add(l.LastIndexOf(default(T)));
        rs.Add(l.LastIndexOf(default(T), 1));
        rs.Add(l.LastIndexOf(default(T), 1, 1));
        l.Insert(0, default(T));
        l.InsertRange(0, new T[] { default(T) });
        rs.Add(l.Remove(default(T)));
        l.RemoveAt(0);
        l.RemoveRange(0, 1);
        l.Reverse(0, 1);
        l.Reverse();
        l.Sort();
        rs.Add(l.ToString());
        l.Clear();
        rs.Add(l.Count);
        return list;
    }
}

public static class BindDictionary {
    public static List<object> rs = new List<object>();

    public static void Init() {
        Bind(new Dictionary<int, int>());
        Bind(new Dictionary<int, string>());
        Bind(new Dictionary<int, float>());
        Bind(new Dictionary<string, int>());
        Bind(new Dictionary<string, string>());
        Bind(new Dictionary<string, float>());
    }

    // A key or value to touch the members with (text keys cannot be null).
    static T Sample<T>() { return typeof(T) == typeof(string) ? (T)(object)"k" : default(T); }

    public static Dictionary<K, V> Bind<K, V>(Dictionary<K, V> dict) {
        K key = Sample<K>();
        V value = Sample<V>();
        var d = new Dictionary<K, V>();
        var c = new Dictionary<K, V>(4);
        d.Add(key, value);
        c[key] = value;
        rs.Add(d[key]);
        rs.Add(d.Keys.Count);
        foreach (var k in d.Keys) rs.Add(k);
        rs.Add(d.Values.Count);
        foreach (var v in d.Values) rs.Add(v);
        rs.Add(d.Count);
        rs.Add(d.ContainsKey(key));
        rs.Add(d.ContainsValue(value));
        foreach (var kv in d) rs.Add(kv.Key);
        V got;
        rs.Add(d.TryGetValue(key, out got));
        rs.Add(got);
        rs.Add(d.ToString());
        rs.Add(d.Remove(key));
        c.Clear();
        rs.Add(c.Count);
        return dict;
    }
}

public static class BindQueue {
    public static List<object> rs = new List<object>();

    public static void Init() {
        Bind(new Queue<int>());
        Bind(new Queue<long>());
        Bind(new Queue<float>());
        Bind(new Queue<double>());
        Bind(new Queue<bool>());
        Bind(new Queue<string>());
    }

    public static Queue<T> Bind<T>(Queue<T> queue) {
        var q = new Queue<T>(4);
        q.Enqueue(default(T));
        q.Enqueue(default(T));
        rs.Add(q.Count);
        rs.Add(q.Contains(default(T)));
        rs.Add(q.Peek());
        using (var e = q.GetEnumerator()) {
            while (e.MoveNext()) rs.Add(e.Current);
            rs.Add(e.ToString());
        }
        rs.Add(q.ToArray().Length);
        rs.Add(q.Dequeue());
        q.TrimExcess();
        rs.Add(q.ToString());
        q.Clear();
        rs.Add(q.Count);
        return queue;
    }
}

public static class BindStack {
    public static List<object> rs = new List<object>();

    public static void Init() {
        Bind(new Stack<int>());
        Bind(new Stack<long>());
        Bind(new Stack<float>());
        Bind(new Stack<double>());
        Bind(new Stack<bool>());
        Bind(new Stack<string>());
    }

    public static Stack<T> Bind<T>(Stack<T> stack) {
        var s = new Stack<T>(4);
        var f = new Stack<T>(new T[] { default(T) });
        s.Push(default(T));
        s.Push(default(T));
        rs.Add(s.Count);
        rs.Add(s.Contains(default(T)));
        rs.Add(s.Peek());
        using (var e = s.GetEnumerator()) {
            while (e.MoveNext()) rs.Add(e.Current);
            rs.Add(e.ToString());
        }
        rs.Add(s.ToArray().Length);
        var arr = new T[3];
        s.CopyTo(arr, 1);
        rs.Add(arr.Length);
        rs.Add(s.Pop());
        s.TrimExcess();
        rs.Add(s.ToString());
        s.Clear();
        rs.Add(f.Count);
        return stack;
    }
}

}
