package zelk.sdk;

public interface IZelkCallback {
    void onSuccess();
    void onFail(int code, String msg);
}
