// A start-up package whose entry type has only another Main overload.
namespace Zelk.Tarvo {

public static class InitMain {
    public static void Main(string[] args) { Vantor.Sys.Log.Info("[Test] Main(string[]) " + args.Length); }
}

}
