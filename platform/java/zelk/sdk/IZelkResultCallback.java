package zelk.sdk;

public interface IZelkResultCallback {
    void onSuccess(String result);
    void onFail(int code, String msg);
}
