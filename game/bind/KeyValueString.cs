// Short key/value lists for scripts: entries split at separator1 (empty pieces kept), key
// and value at separator2 (a lone key has a null value; parts after the second ignored).
using System;
using System.Collections.Generic;

namespace Zelk.Tarvo.Data {
public class KeyValueString {
    public List<string> Keys = new List<string>();
    public List<string> Vals = new List<string>();

    public KeyValueString(string str, char separator1 = ';', char separator2 = '|') {
        if (string.IsNullOrEmpty(str)) return;
        foreach (var piece in str.Split(separator1)) {
            var parts = piece.Split(separator2);
            Keys.Add(parts[0]);
            Vals.Add(parts.Length > 1 ? parts[1] : null);
        }
    }

    public int Count { get { return Keys.Count; } }

    public void ForEach(Action<string, string> callback) {
        if (callback == null) return;
        for (int i = 0; i < Keys.Count; ++i) callback(Keys[i], Vals[i]);
    }

    // Values read as decimal integers: 0 for a null value or one that is no number.
    public void ForEach(Action<string, int> callback) {
        if (callback == null) return;
        for (int i = 0; i < Keys.Count; ++i) {
            int v;
            if (Vals[i] == null || !int.TryParse(Vals[i], System.Globalization.NumberStyles.AllowLeadingSign,
                                                 System.Globalization.CultureInfo.InvariantCulture, out v))
                v = 0;
            callback(Keys[i], v);
        }
    }
}
}
