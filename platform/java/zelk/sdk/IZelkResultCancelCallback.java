package zelk.sdk;

public interface IZelkResultCancelCallback {
    void onSuccess(String result);
    void onCancel();
    void onFail(int code, String msg);
}
