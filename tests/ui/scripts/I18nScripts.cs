using Vantor.Data;
using Vantor.Kandu.I18n;

namespace Zelk.Tarvo.UiTest {

public static class I18nScripts {
    // Builds a manager over a table and reports what the lookups give, joined by "|".
    public static string Lookups(string csvText) {
        var csv = new CSVData(csvText, 1, 0);
        var i18n = new I18nManager("en", csv, null);
        var langs = i18n.AllLangs;
        return string.Join("|", new string[] {
            i18n.Lang,
            langs["en"], langs["zh"],
            i18n.GetString("hello"),
            i18n.GetString("count", 5),
            i18n.GetString("count"),
            i18n.GetFormatString("lines", "a"),
            i18n.GetString("missing"),
        });
    }
}

}
