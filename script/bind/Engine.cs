// The engine's float vectors and colours: blittable structs with the same layout as the
// host's (engine/MathTypes.h), passed to and from the host by reference.
using System;
using System.Runtime.InteropServices;

namespace Engine {

[StructLayout(LayoutKind.Sequential)]
public struct Vector2 : IEquatable<Vector2> {
    public float x;
    public float y;
    public Vector2(float x, float y) { this.x = x; this.y = y; }
    public static Vector2 zero { get { return new Vector2(0, 0); } }
    public float magnitude { get { return (float)Math.Sqrt((double)x * x + (double)y * y); } }
    public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
    public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
    public static bool operator ==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
    public static bool operator !=(Vector2 a, Vector2 b) { return !(a == b); }
    public bool Equals(Vector2 o) { return this == o; }
    public override bool Equals(object o) { return o is Vector2 && this == (Vector2)o; }
    public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2); }
    public override string ToString() { return "(" + x.ToString("F2") + ", " + y.ToString("F2") + ")"; }
}

[StructLayout(LayoutKind.Sequential)]
public struct Vector3 : IEquatable<Vector3> {
    public float x;
    public float y;
    public float z;
    public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
    public Vector3(float x, float y) { this.x = x; this.y = y; this.z = 0; }
    public static Vector3 zero { get { return new Vector3(0, 0, 0); } }
    public static bool operator ==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    public static bool operator !=(Vector3 a, Vector3 b) { return !(a == b); }
    public bool Equals(Vector3 o) { return this == o; }
    public override bool Equals(object o) { return o is Vector3 && this == (Vector3)o; }
    public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2); }
    public override string ToString() { return "(" + x.ToString("F2") + ", " + y.ToString("F2") + ", " + z.ToString("F2") + ")"; }
}

[StructLayout(LayoutKind.Sequential)]
public struct Color : IEquatable<Color> {
    public float r;
    public float g;
    public float b;
    public float a;
    public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
    public Color(float r, float g, float b) { this.r = r; this.g = g; this.b = b; this.a = 1; }
    public static bool operator ==(Color x, Color y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
    public static bool operator !=(Color x, Color y) { return !(x == y); }
    public bool Equals(Color o) { return this == o; }
    public override bool Equals(object o) { return o is Color && this == (Color)o; }
    public override int GetHashCode() { return r.GetHashCode() ^ (g.GetHashCode() << 2) ^ (b.GetHashCode() >> 2) ^ a.GetHashCode(); }
    public override string ToString() { return "RGBA(" + r.ToString("F3") + ", " + g.ToString("F3") + ", " + b.ToString("F3") + ", " + a.ToString("F3") + ")"; }
}

[StructLayout(LayoutKind.Sequential)]
public struct Rect {
    public float x;
    public float y;
    public float width;
    public float height;
    public Rect(float x, float y, float width, float height) { this.x = x; this.y = y; this.width = width; this.height = height; }
}

}
