// Script-side constants of the foundation library's helpers.
namespace Vantor.Utils {
    public static partial class TimeUtils {
        public const string FMT_YMD = "yyyyMMdd";
        public const string FMT_HMS = "HHmmss";
        public const string FMT_YMD_HMS = "yyyyMMdd_HHmmss";
        public const string FMT_DATE = "yyyy/MM/dd";
        public const string FMT_TIME = "HH:mm:ss";
        public const string FMT_DATE_TIME = "yyyy/MM/dd HH:mm:ss";
    }
}
