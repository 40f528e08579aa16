// Script-side declarations of the engine core that have no host members.
using System;
using System.Collections;
using System.Collections.Generic;

namespace Vantor.Kandu.Core {
    public enum Platform { Unknow = 0, Editor = 1, Android = 2, IOS = 3, Windows = 4, Mac = 5 }

    // An integer point (a class despite the leading "I").
    public class IPos {
        public int x;
        public int y;
        public IPos(int x, int y) { this.x = x; this.y = y; }
        public override string ToString() { return "Pos(x:" + x + ",y:" + y + ")"; }
        public override bool Equals(object obj) {
            var o = obj as IPos;
            return o != null && o.GetType() == typeof(IPos) && o.x == x && o.y == y;
        }
        public override int GetHashCode() { return unchecked(x * 397 ^ y); }
    }

    // An integer rectangle.
    public class IRect {
        public int x;
        public int y;
        public int width;
        public int height;
        public IRect(int x, int y, int width, int height) { this.x = x; this.y = y; this.width = width; this.height = height; }
    }
}

namespace Vantor.Kandu.IL {
    // A script's ordering as a comparer object, for sorting and ordered collections.
    public class StringComparerWarpper : IComparer<string> {
        public Func<string, string, int> fun;
        public StringComparerWarpper(Func<string, string, int> fun) { this.fun = fun; }
        public int Compare(string x, string y) { return fun(x, y); }
    }
    public class ObjectComparerWarpper : IComparer<object> {
        public Func<object, object, int> fun;
        public ObjectComparerWarpper(Func<object, object, int> fun) { this.fun = fun; }
        public int Compare(object x, object y) { return fun(x, y); }
    }
    public class IComparerWarpper : IComparer {
        public Func<object, object, int> fun;
        public IComparerWarpper(Func<object, object, int> fun) { this.fun = fun; }
        public int Compare(object x, object y) { return fun(x, y); }
    }
    public static class ComparerSupport {
        public static StringComparerWarpper StringComparer(Func<string, string, int> fun) { return new StringComparerWarpper(fun); }
        public static ObjectComparerWarpper ObjectComparer(Func<object, object, int> fun) { return new ObjectComparerWarpper(fun); }
        public static IComparerWarpper IComparer(Func<object, object, int> fun) { return new IComparerWarpper(fun); }
    }
}
