// The engine's integer vectors: blittable structs with the same layout as the host's
// (script/IntVectors.h), so they pass to and from the host by reference without boxing.
// Arithmetic wraps at 32 bits; division by zero gives 0 components.
using System;
using System.Runtime.InteropServices;

namespace Engine {

[StructLayout(LayoutKind.Sequential)]
public struct Vector2Int : IEquatable<Vector2Int> {
    public int x;
    public int y;

    public Vector2Int(int x, int y) { this.x = x; this.y = y; }

    public static Vector2Int zero { get { return new Vector2Int(0, 0); } }
    public static Vector2Int one { get { return new Vector2Int(1, 1); } }

    public int sqrMagnitude { get { return unchecked(x * x + y * y); } }
    public float magnitude { get { return (float)Math.Sqrt((double)((float)x * x + (float)y * y)); } }

    public static float Distance(Vector2Int a, Vector2Int b) {
        float dx = unchecked(a.x - b.x);
        float dy = unchecked(a.y - b.y);
        return (float)Math.Sqrt((double)(dx * dx + dy * dy));
    }

    internal static int Div(int a, int b) {
        if (b == 0) return 0;
        if (b == -1) return unchecked(-a);
        return a / b;
    }

    public static Vector2Int operator +(Vector2Int a, Vector2Int b) { return new Vector2Int(unchecked(a.x + b.x), unchecked(a.y + b.y)); }
    public static Vector2Int operator -(Vector2Int a, Vector2Int b) { return new Vector2Int(unchecked(a.x - b.x), unchecked(a.y - b.y)); }
    public static Vector2Int operator *(Vector2Int a, int d) { return new Vector2Int(unchecked(a.x * d), unchecked(a.y * d)); }
    public static Vector2Int operator *(int d, Vector2Int a) { return new Vector2Int(unchecked(d * a.x), unchecked(d * a.y)); }
    public static Vector2Int operator /(Vector2Int a, int d) { return new Vector2Int(Div(a.x, d), Div(a.y, d)); }
    public static Vector2Int operator -(Vector2Int a) { return new Vector2Int(unchecked(-a.x), unchecked(-a.y)); }
    public static bool operator ==(Vector2Int a, Vector2Int b) { return a.x == b.x && a.y == b.y; }
    public static bool operator !=(Vector2Int a, Vector2Int b) { return !(a == b); }

    public bool Equals(Vector2Int o) { return this == o; }
    public override bool Equals(object o) { return o is Vector2Int && this == (Vector2Int)o; }
    public override int GetHashCode() { return x ^ (y << 2); }
    public override string ToString() { return "(" + x + ", " + y + ")"; }
}

[StructLayout(LayoutKind.Sequential)]
public struct Vector3Int : IEquatable<Vector3Int> {
    public int x;
    public int y;
    public int z;

    public Vector3Int(int x, int y, int z) { this.x = x; this.y = y; this.z = z; }
    public Vector3Int(int x, int y) { this.x = x; this.y = y; this.z = 0; }

    public static Vector3Int zero { get { return new Vector3Int(0, 0, 0); } }
    public static Vector3Int one { get { return new Vector3Int(1, 1, 1); } }

    public int sqrMagnitude { get { return unchecked(x * x + y * y + z * z); } }
    public float magnitude { get { return (float)Math.Sqrt((double)x * x + (double)y * y + (double)z * z); } }

    public static float Distance(Vector3Int a, Vector3Int b) { return (a - b).magnitude; }

    public static Vector3Int operator +(Vector3Int a, Vector3Int b) { return new Vector3Int(unchecked(a.x + b.x), unchecked(a.y + b.y), unchecked(a.z + b.z)); }
    public static Vector3Int operator -(Vector3Int a, Vector3Int b) { return new Vector3Int(unchecked(a.x - b.x), unchecked(a.y - b.y), unchecked(a.z - b.z)); }
    public static Vector3Int operator *(Vector3Int a, int d) { return new Vector3Int(unchecked(a.x * d), unchecked(a.y * d), unchecked(a.z * d)); }
    public static Vector3Int operator *(int d, Vector3Int a) { return new Vector3Int(unchecked(d * a.x), unchecked(d * a.y), unchecked(d * a.z)); }
    public static Vector3Int operator /(Vector3Int a, int d) { return new Vector3Int(Vector2Int.Div(a.x, d), Vector2Int.Div(a.y, d), Vector2Int.Div(a.z, d)); }
    public static Vector3Int operator -(Vector3Int a) { return new Vector3Int(unchecked(-a.x), unchecked(-a.y), unchecked(-a.z)); }
    public static bool operator ==(Vector3Int a, Vector3Int b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    public static bool operator !=(Vector3Int a, Vector3Int b) { return !(a == b); }

    public bool Equals(Vector3Int o) { return this == o; }
    public override bool Equals(object o) { return o is Vector3Int && this == (Vector3Int)o; }
    public override int GetHashCode() { return x ^ (y << 2) ^ (z >> 2); }
    public override string ToString() { return "(" + x + ", " + y + ", " + z + ")"; }
}

}
