using System;
using System.Collections.Generic;
using System.Globalization;

namespace Vantor.Kandu.I18n {

public partial class I18nManager {
    // Language code → display name, as the first table names them.
    public Dictionary<string, string> AllLangs {
        get {
            string[] pairs = LangPairs();
            var langs = new Dictionary<string, string>();
            for (int i = 0; i + 1 < pairs.Length; i += 2) langs[pairs[i]] = pairs[i + 1];
            return langs;
        }
    }

    // The key's text with "{n}" replaced by the n-th value; null values mean no formatting.
    public string GetString(string key, params object[] values) {
        return values == null ? GetString(key) : GetStringWith(key, Texts(values));
    }

    public string GetFormatString(string key, params object[] values) {
        return values == null ? GetFormatString(key) : GetFormatStringWith(key, Texts(values));
    }

    static string[] Texts(object[] values) {
        var texts = new string[values.Length];
        for (int i = 0; i < values.Length; i++)
            texts[i] = Convert.ToString(values[i], CultureInfo.InvariantCulture) ?? "";
        return texts;
    }
}

}
