package vantor.bridge;

import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;

// The invocation handler of the host's Java-interface proxies: interface calls go to the
// host (on the calling thread); the Object methods are answered here.
public final class NativeHandler implements InvocationHandler {
    private final long id;

    private NativeHandler(long id) { this.id = id; }

    private static native void call(long id, String method, Object[] args);

    public static Object make(Class<?> iface, long id) {
        return Proxy.newProxyInstance(iface.getClassLoader(), new Class<?>[] {iface}, new NativeHandler(id));
    }

    @Override
    public Object invoke(Object proxy, Method m, Object[] args) {
        String name = m.getName();
        if (m.getDeclaringClass() == Object.class) {
            if (name.equals("equals")) return proxy == args[0];
            if (name.equals("hashCode")) return System.identityHashCode(proxy);
            return "HostProxy(" + id + ")";
        }
        call(id, name, args == null ? new Object[0] : args);
        return null;
    }
}
