package vantor.player;

// A stand-in of the app's player class for tests and local runs: the current activity that
// the host asks for the push token and for a restart.
public final class VantorPlayer {
    public static HostActivity currentActivity = new HostActivity();

    private VantorPlayer() {}
}
