// A start-up package whose entry point throws.
namespace Zelk.Tarvo {

public static class InitMain {
    public static void Main() { throw new System.InvalidOperationException("the entry point failed"); }
}

}
