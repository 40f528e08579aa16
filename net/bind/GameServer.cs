// The name/value forms of the game-server requests: up to five pairs, each taken only
// when its name and every earlier name are given.
using System;

namespace Vantor.Kandu.Net {
    public partial class GameServer {
        public void Request(string act, Action<string> callback = null, string k1 = null, object v1 = null,
                            string k2 = null, object v2 = null, string k3 = null, object v3 = null,
                            string k4 = null, object v4 = null, string k5 = null, object v5 = null) {
            RequestPairs(act, callback, new string[] { k1, k2, k3, k4, k5 }, new object[] { v1, v2, v3, v4, v5 });
        }

        public void SendLog(string type, string k1 = null, object v1 = null, string k2 = null, object v2 = null,
                            string k3 = null, object v3 = null, string k4 = null, object v4 = null,
                            string k5 = null, object v5 = null) {
            SendLogPairs(type, new string[] { k1, k2, k3, k4, k5 }, new object[] { v1, v2, v3, v4, v5 });
        }
    }
}
