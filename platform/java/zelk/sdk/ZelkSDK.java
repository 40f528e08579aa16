package zelk.sdk;

// A stand-in of the account SDK for tests and local runs: its static fields, and four
// operations that answer once per call on a thread of their own with the configured answer.
public final class ZelkSDK {
    public static String zelkId = "";
    public static String lang = "en";
    public static boolean isDebug = false;
    public static int uiVersion = 2;
    public static boolean showAgreement = false;

    // The next answers: "success", "cancel" or "fail", with the result text, or the code and message.
    public static volatile String answer = "success";
    public static volatile String result = "";
    public static volatile int failCode = 1;
    public static volatile String failMessage = "failed";
    public static volatile int calls = 0;

    private ZelkSDK() {}

    private static void later(Runnable r) {
        calls++;
        Thread t = new Thread(r, "zelk-sdk");
        t.setDaemon(true);
        t.start();
    }

    public static void configure(String answer, String result, int failCode, String failMessage) {
        ZelkSDK.answer = answer;
        ZelkSDK.result = result;
        ZelkSDK.failCode = failCode;
        ZelkSDK.failMessage = failMessage;
    }

    public static void zelkInit(final IZelkResultCallback cb) {
        final String a = answer, r = result, m = failMessage;
        final int c = failCode;
        later(() -> {
            if (a.equals("fail")) cb.onFail(c, m);
            else cb.onSuccess(r);
        });
    }

    private static void resultOrCancel(final IZelkResultCancelCallback cb) {
        final String a = answer, r = result, m = failMessage;
        final int c = failCode;
        later(() -> {
            if (a.equals("fail")) cb.onFail(c, m);
            else if (a.equals("cancel")) cb.onCancel();
            else cb.onSuccess(r);
        });
    }

    public static void zelkLogin(final IZelkResultCancelCallback cb) { resultOrCancel(cb); }

    public static void zelkRelogin(final IZelkResultCancelCallback cb) { resultOrCancel(cb); }

    public static void zelkLogout(final IZelkCallback cb) {
        final String a = answer, m = failMessage;
        final int c = failCode;
        later(() -> {
            if (a.equals("fail")) cb.onFail(c, m);
            else cb.onSuccess();
        });
    }
}
