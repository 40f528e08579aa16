package vantor.player;

// The host activity's stand-in: a configurable push token and a restart counter.
public class HostActivity {
    public static volatile String firebaseToken = "";
    public static volatile int restarts = 0;

    public String getFirebaseToken() {
        return firebaseToken;
    }

    public void restartGame() {
        restarts++;
    }
}
