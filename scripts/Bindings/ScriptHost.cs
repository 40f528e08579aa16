// Managed helpers that the host calls (never the scripts): error details and stack texts.
using System;
using System.Diagnostics;
using System.Text;

namespace Vantor.Kandu.IL {

internal static class ScriptHost {
    // [kind, message, stack trace, this-info, inner exception] of a managed error.
    internal static object[] Describe(Exception e) {
        string thisInfo = null;
        try {
            var st = new StackTrace(e, true);
            if (st.FrameCount > 0) {
                var f = st.GetFrame(0);
                var m = f.GetMethod();
                if (m != null) {
                    var sb = new StringBuilder();
                    if (m.DeclaringType != null) sb.Append(m.DeclaringType.FullName).Append('.');
                    sb.Append(m.Name).Append("()");
                    if (f.GetFileName() != null) sb.Append(" in ").Append(f.GetFileName()).Append(':').Append(f.GetFileLineNumber());
                    thisInfo = sb.ToString();
                }
            }
        } catch (Exception) {
            thisInfo = null;
        }
        string kind = e is Vantor.Sys.HostException ? ((Vantor.Sys.HostException)e).Kind : e.GetType().FullName;
        return new object[] { kind, e.Message, e.StackTrace, thisInfo, e.InnerException };
    }

    internal static Exception MakeException(string kind, string message, string stack, Exception inner) {
        return new Vantor.Sys.HostException(kind, message, stack, inner);
    }

    // The managed call stack of the calling thread, innermost first, with file and line.
    internal static string StackText() {
        return new StackTrace(1, true).ToString();
    }

    internal static string ObjectText(object o) {
        return o == null ? null : o.ToString();
    }
}

}
