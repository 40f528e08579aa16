package zelk.sdk;

public interface IZelkMsgCallback {
    void onMsg(String data);
}
