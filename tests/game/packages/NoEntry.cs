// A start-up package whose assembly has no entry type Zelk.Tarvo.InitMain.
namespace Zelk.Tarvo {

public static class Other {
    public static void Main() { Vantor.Sys.Log.Info("[Test] not the entry point"); }
}

}
