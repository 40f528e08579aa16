#!/usr/bin/env python3
"""Turns the binding tables (script/bind/*.bind) into the two sides of the script bindings.

    gen_bindings.py cs  OUT.cs  TABLES...   C# stubs for the binding assembly
    gen_bindings.py api OUT.md  TABLES...   the list of what scripts can call (script/API.md)
    gen_bindings.py cpp OUT.h OUT.cpp [--register FUNC [--ref TABLE]...] TABLES...
                                                  C++ prototypes, trampolines and registration
                                                  (FUNC: the registration function's name;
                                                  --ref: other folders' tables, for their host types)

A table describes one host class as scripts see it. Lines (# starts a comment):

    include "core/OnFrameProxy.h"                 C++ header the trampolines need
    class Vantor.Kandu.Core.OnFrameProxy : Vantor.Kandu.Core.IOnFrame
    native Vantor::Kandu::Core::OnFrameProxy as Vantor::Kandu::Core::IOnFrame
    new(System.Func<float> fun, string desc)      constructor
    float OnFrame()                               instance member
    override string ToString()                    instance member that overrides
    new void Dispose()                            instance member that hides the proxy's own
    static void Add(object obj)                   static member
    get string Desc                               property reader / writer
    set string Desc
    static get int Runs                           static property reader / writer
    enum Vantor.Sys.LogType Vantor::Sys::LogType   a C# enum passed as its C++ enum (32-bit)
    struct Engine.Vector2 Engine::Vector2         a blittable C# struct of the same layout as the C++
                                                  one, passed by reference (results through an out slot)
    internal static void Release(IntPtr p)        a member for the binding assembly only (no api.list line)
    static void ReportError(object msg, string trace = null)   a parameter with a default value

`native` makes the class a host object (a proxy of a C++ object held by
std::shared_ptr); `as` lists the C++ bases that host code may ask of it. A parameter
type ending in "!" must not be null (a null raises NullReferenceException in the script).

Each member becomes a private extern stub plus a public member that calls it, and on
the C++ side a prototype in Vantor::Kandu::IL::Bind named <Class>_<Member> (with _2, _3
for overloads) that is written by hand. Instance members get the host object as
`T& self`; a disposed or destroyed host object raises NullReferenceException before the
C++ function runs, and a C++ exception becomes a managed exception in the script.
Every trampoline counts its calls (BindingHits, script/BindingHits.h), so that a test can
tell which bound members scripts reached.

The trampolines are registered as raw internal calls: the runtime calls them without the
transition into its GC-safe state (and back) that it puts around a plain internal call.
That transition costs more than most members do (about 90 ns a call here), and a
trampoline works on managed objects anyway (proxies, texts, delegates), which is only
sound while the thread stays in the runtime's managed state. A trampoline that blocks
is stopped by the collector like managed code (under the runtime's default suspend a
thread that runs native code in the managed state is stopped by a signal); only fully
cooperative suspend, which this host does not enable, would ask more of them.
"""
import os
import re
import sys

PRIM = {
    'void': 'void', 'bool': 'bool', 'int': 'int32_t', 'uint': 'uint32_t', 'long': 'int64_t',
    'float': 'float', 'double': 'double', 'byte': 'uint8_t', 'IntPtr': 'void*', 'System.IntPtr': 'void*',
}
ABI = {'bool': 'MonoBoolean'}


class Member:
    def __init__(self, kind, ret, name, params, override=False, static=False, internal=False):
        self.kind, self.ret, self.name, self.params = kind, ret, name, params
        self.override, self.static, self.internal = override, static, internal
        self.stub = None


class Klass:
    def __init__(self, full, bases):
        self.full, self.bases = full, bases
        self.ns, _, self.name = full.rpartition('.')
        self.native, self.native_as = None, []
        self.members, self.includes = [], []


def parse_params(text):
    text = text.strip()
    if not text:
        return []
    out, depth, cur = [], 0, ''
    for ch in text:
        if ch == '<':
            depth += 1
        elif ch == '>':
            depth -= 1
        if ch == ',' and depth == 0:
            out.append(cur)
            cur = ''
        else:
            cur += ch
    out.append(cur)
    params = []
    for p in out:
        p, _, default = p.partition('=')
        p = p.strip()
        typ, _, name = p.rpartition(' ')
        required = typ.endswith('!')
        params.append(Param(typ.rstrip('!').strip(), name, required, default.strip() or None))
    return params


class Param(tuple):
    """(type, name, required) with the default value's C# text (or None) as .default."""
    def __new__(cls, typ, name, required, default=None):
        t = super().__new__(cls, (typ, name, required))
        t.default = default
        return t



ENUMS = {}
STRUCTS = {}


def parse(paths):
    classes = []
    for path in paths:
        k, includes = None, []
        for raw in open(path, encoding='utf-8'):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            m = re.match(r'include\s+"([^"]+)"$', line)
            if m:
                includes.append(m.group(1))
                continue
            m = re.match(r'enum\s+([\w.]+)\s+([\w:]+)$', line)
            if m:
                ENUMS[m.group(1)] = m.group(2)
                ENUMS[m.group(1).rpartition('.')[2]] = m.group(2)
                continue
            m = re.match(r'struct\s+([\w.]+)\s+([\w:]+)$', line)
            if m:
                STRUCTS[m.group(1)] = m.group(2)
                STRUCTS[m.group(1).rpartition('.')[2]] = m.group(2)
                continue
            m = re.match(r'class\s+([\w.]+)(?:\s*:\s*(.+))?$', line)
            if m:
                k = Klass(m.group(1), [b.strip() for b in (m.group(2) or '').split(',') if b.strip()])
                k.includes = includes
                classes.append(k)
                continue
            if k is None:
                sys.exit(f'{path}: member before class: {line}')
            m = re.match(r'native\s+([\w:]+)(?:\s+as\s+(.+))?$', line)
            if m:
                k.native = m.group(1)
                k.native_as = [b.strip() for b in (m.group(2) or '').split(',') if b.strip()]
                continue
            m = re.match(r'new\((.*)\)$', line)
            if m:
                k.members.append(Member('new', 'void', 'New', parse_params(m.group(1))))
                continue
            internal = False
            if line.startswith('internal '):
                internal, line = True, line[len('internal '):].strip()
            m = re.match(r'(static\s+)?(get|set)\s+(\S+)\s+(\w+)$', line)
            if m:
                typ, st = m.group(3), bool(m.group(1))
                if m.group(2) == 'get':
                    k.members.append(Member('get', typ, m.group(4), [], static=st, internal=internal))
                else:
                    k.members.append(Member('set', 'void', m.group(4), [Param(typ, 'value', False)], static=st,
                                            internal=internal))
                continue
            m = re.match(r'((?:static|override|new)\s+)?(\S+)\s+(\w+)\((.*)\)$', line)
            if m:
                mod = (m.group(1) or '').strip()
                mem = Member('method', m.group(2), m.group(3), parse_params(m.group(4)),
                             override=(mod == 'override'), static=(mod == 'static'), internal=internal)
                mem.hides = mod == 'new'
                k.members.append(mem)
                continue
            sys.exit(f'{path}: cannot read: {line}')
    for k in classes:
        seen = {}
        for mem in k.members:
            base = {'new': 'New', 'get': 'get_' + mem.name, 'set': 'set_' + mem.name}.get(mem.kind, mem.name)
            n = seen.get(base, 0) + 1
            seen[base] = n
            mem.stub = base if n == 1 else f'{base}_{n}'
    return classes


def host_map(classes):
    out = {}
    for k in classes:
        if k.native:
            out[k.full] = k
            out[k.name] = k
    return out


# ---------------------------------------------------------------- C#

def is_struct(t):
    return t in STRUCTS


def cs(out, paths):
    classes = parse(paths)
    w = ['// Generated from script/bind/*.bind by script/gen_bindings.py. Do not edit.',
         'using System;', 'using System.Runtime.CompilerServices;', '']

    def pub_params(m):
        return ', '.join(f'{t} {n}' + (f' = {p.default}' if p.default else '') for p in m.params for t, n, _ in [p])

    def ext_params(m):
        # Structs go by reference; a struct result comes back through a trailing out slot.
        ps = [f'ref {t} {n}' if is_struct(t) else f'{t} {n}' for t, n, _ in m.params]
        if m.kind != 'new' and is_struct(m.ret):
            ps.append(f'out {m.ret} result_')
        return ps

    def call_args(m):
        return [f'ref {n}' if is_struct(t) else n for t, n, _ in m.params]

    def body(m, first):
        args = ', '.join(([first] if first else []) + call_args(m))
        if is_struct(m.ret):
            sep = ', ' if args else ''
            return f'{{ {m.ret} result_; _{m.stub}({args}{sep}out result_); return result_; }}'
        ret = 'return ' if m.ret != 'void' else ''
        return f'{{ {ret}_{m.stub}({args}); }}'

    natives = {c.full for c in classes if c.native}
    # A host class derived from a constructible host class attaches its own object: its
    # constructors skip the base's through a marker constructor.
    derived_bases = {c.bases[0] for c in classes if c.native and c.bases and c.bases[0] in natives}
    if derived_bases:
        w += ['namespace Vantor.Kandu.IL {', 'public sealed class HostDerived { HostDerived() { } }', '}', '']
    for k in classes:
        # A class of the global namespace is written without a namespace block.
        w.append(f'namespace {k.ns} {{' if k.ns else '// global namespace')
        bases = list(k.bases)
        # A host class derives from HostObject, or from the bound host class it names first.
        if k.native and not (bases and bases[0] in natives):
            bases.insert(0, 'Vantor.Kandu.IL.HostObject')
        all_static = not k.native and all(m.static for m in k.members)
        head = 'public static partial class' if all_static else 'public partial class'
        w.append(f'{head} {k.name}' + (' : ' + ', '.join(bases) if bases else '') + ' {')
        if k.native and not any(m.kind == 'new' for m in k.members):
            w.append(f'    internal {k.name}() {{ }}')
        if k.full in derived_bases:
            w.append(f'    protected {k.name}(Vantor.Kandu.IL.HostDerived d) {{ }}')
        base_init = ''
        if k.native and k.bases and k.bases[0] in derived_bases:
            base_init = ' : base((Vantor.Kandu.IL.HostDerived)null)'
        ext = '    [MethodImpl(MethodImplOptions.InternalCall)]'
        for m in k.members:
            vis = 'internal' if m.internal else 'public'
            self_t = [f'{k.name} self']
            if m.kind == 'new':
                w.append(f'    {vis} {k.name}({pub_params(m)}){base_init} {body(m, "this")}')
                w.append(ext)
                w.append(f'    static extern void _{m.stub}({", ".join(self_t + ext_params(m))});')
            elif m.kind in ('get', 'set'):
                continue
            elif m.static:
                w.append(f'    {vis} static {m.ret} {m.name}({pub_params(m)}) {body(m, None)}')
                w.append(ext)
                w.append(f'    static extern {"void" if is_struct(m.ret) else m.ret} _{m.stub}({", ".join(ext_params(m))});')
            else:
                mod = f'{vis} override' if m.override else (f'{vis} new' if getattr(m, 'hides', False) else vis)
                w.append(f'    {mod} {m.ret} {m.name}({pub_params(m)}) {body(m, "this")}')
                w.append(ext)
                w.append(f'    static extern {"void" if is_struct(m.ret) else m.ret} _{m.stub}({", ".join(self_t + ext_params(m))});')
        props = {}
        for m in k.members:
            if m.kind in ('get', 'set'):
                props.setdefault(m.name, []).append(m)
        for name, ms in props.items():
            typ = next((m.ret for m in ms if m.kind == 'get'), None) or ms[0].params[0][0]
            st = ms[0].static
            this_a = [] if st else ['this']
            self_p = [] if st else [f'{k.name} self']
            acc = []
            for m in ms:
                if m.kind == 'get':
                    if is_struct(typ):
                        acc.append(f'get {{ {typ} r; _{m.stub}({", ".join(this_a + ["out r"])}); return r; }}')
                    else:
                        acc.append(f'get {{ return _{m.stub}({", ".join(this_a)}); }}')
                else:
                    v = 'ref value' if is_struct(typ) else 'value'
                    acc.append(f'set {{ _{m.stub}({", ".join(this_a + [v])}); }}')
            vis = 'internal' if all(m.internal for m in ms) else 'public'
            w.append(f'    {vis} {"static " if st else ""}{typ} {name} {{ ' + ' '.join(acc) + ' }')
            for m in ms:
                w.append(ext)
                if m.kind == 'get':
                    if is_struct(typ):
                        w.append(f'    static extern void _{m.stub}({", ".join(self_p + [f"out {typ} r"])});')
                    else:
                        w.append(f'    static extern {typ} _{m.stub}({", ".join(self_p)});')
                else:
                    v = f'ref {typ} value' if is_struct(typ) else f'{typ} value'
                    w.append(f'    static extern void _{m.stub}({", ".join(self_p + [v])});')
        w.append('}')
        if k.ns:
            w.append('}')
        w.append('')
    open(out, 'w', encoding='utf-8').write('\n'.join(w))


# ---------------------------------------------------------------- the list for script authors

def describe(path):
    """The comment lines at the top of a table, before its first statement."""
    out = []
    for raw in open(path, encoding='utf-8'):
        line = raw.strip()
        if not line.startswith('#'):
            break
        out.append(line.lstrip('#').strip())
    return ' '.join(t for t in out if t)


def declaration(k, m):
    ps = ', '.join(f'{t} {n}' for t, n, _ in m.params)
    if m.kind == 'new':
        return f'new {k.name}({ps})'
    mod = 'static ' if m.static else ('override ' if m.override else '')
    return f'{mod}{m.ret} {m.name}({ps})'


def api(out, paths):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    entries = []
    for path in sorted(paths, key=lambda p: os.path.relpath(p, root)):
        for k in parse([path]):
            entries.append((k, os.path.relpath(path, root), describe(path)))
    entries.sort(key=lambda e: e[0].full)
    w = ['# What scripts can call', '',
         'Generated by `script/gen_bindings.py api` from the binding tables (`<folder>/bind/*.bind`);',
         'do not edit: a test fails when this list and the tables differ. To refresh it, from the',
         'top folder:', '',
         '    python3 script/gen_bindings.py api script/API.md */bind/*.bind', '',
         'A script compiles against the binding assembly `build/release/scripts/Vantor.Bindings.dll`,',
         'which holds these classes under the names below (plus the enumerations and interfaces',
         'written by hand in `scripts/Bindings/` and `<folder>/bind/*.cs`). A parameter marked',
         '"not null" raises `NullReferenceException` in the script when given null. A host object',
         'is a C# proxy of an object that lives in the host.', '']
    blocks = []
    for k, rel, desc in entries:
        b = [f'## {k.full}', '']
        head = [desc] if desc else []
        kind = 'Host object' if k.native else ('Static class' if all(m.static for m in k.members) else 'Class')
        bases = f' : {", ".join(k.bases)}' if k.bases else ''
        head.append(f'{kind}{bases}; table `{rel}`.')
        b += [' '.join(head), '']
        props = {}
        for m in k.members:
            if m.kind in ('get', 'set'):
                props.setdefault(m.name, []).append(m)
        lines, done = [], set()
        for m in k.members:
            if m.kind in ('get', 'set'):
                if m.name in done:
                    continue
                done.add(m.name)
                ms = props[m.name]
                typ = next((x.ret for x in ms if x.kind == 'get'), None) or ms[0].params[0][0]
                acc = ' '.join(f'{x.kind};' for x in ms)
                lines.append(f'- `{"static " if ms[0].static else ""}{typ} {m.name} {{ {acc} }}`')
            else:
                line = f'- `{declaration(k, m)}`'
                req = [n for _, n, r in m.params if r]
                if req:
                    line += ' (not null: ' + ', '.join(f'`{n}`' for n in req) + ')'
                lines.append(line)
        blocks.append((k, len(lines), b + lines + ['']))
    w.append('| class | members |')
    w.append('|---|---|')
    for k, n, _ in blocks:
        w.append(f'| [`{k.full}`](#{k.full.lower().replace(".", "")}) | {n} |')
    w.append('')
    for _, _, b in blocks:
        w += b
    text = '\n'.join(w)
    if out == '-':
        sys.stdout.write(text)
    else:
        open(out, 'w', encoding='utf-8').write(text)


# ---------------------------------------------------------------- C++

def cpp_type(t, hosts, for_ret=False):
    """(prototype type, ABI type, conversion from ABI in, conversion to ABI out)"""
    if t in PRIM:
        return PRIM[t], ABI.get(t, PRIM[t])
    if t in ENUMS:
        return ENUMS[t], 'int32_t'
    if t in STRUCTS:
        return STRUCTS[t], STRUCTS[t] + '*'
    if t in ('string', 'System.String'):
        return 'std::optional<std::string>', 'MonoString*'
    if t in hosts:
        return f'std::shared_ptr<{hosts[t].native}>', 'MonoObject*'
    return 'MonoObject*', 'MonoObject*'


def cpp(out_h, out_cpp, paths, register='RegisterGeneratedBindings', refs=()):
    import os
    header = os.path.basename(out_h)
    classes = parse(paths)
    # Host classes of other folders' tables may appear as parameter and result types.
    own = {os.path.abspath(p) for p in paths}
    ref_classes = parse([r for r in refs if os.path.abspath(r) not in own])
    hosts = host_map(ref_classes + classes)
    ref_includes = []
    for k in ref_classes:
        if k.native:
            for i in k.includes:
                if i not in ref_includes:
                    ref_includes.append(i)
    names = {}
    for k in classes:
        if k.name in names:
            sys.exit(f'two bound classes named {k.name}')
        names[k.name] = k
    h = ['// Generated from script/bind/*.bind by script/gen_bindings.py. Do not edit.',
         '// The C++ side of each bound member: write these functions in script/Bind*.cpp.',
         '#pragma once', '', '#include <cstdint>', '#include <memory>', '#include <optional>', '#include <string>', '',
         '#include <mono/metadata/object.h>', '']
    incs = list(ref_includes)
    for k in classes:
        for i in k.includes:
            if i not in incs:
                incs.append(i)
    h += [f'#include "{i}"' for i in incs]
    h += ['', 'namespace Vantor::Kandu::IL::Bind {', '']
    c = ['// Generated from script/bind/*.bind by script/gen_bindings.py. Do not edit.',
         f'#include "{header}"', '', '#include <atomic>', '', '#include "script/BindSupport.h"', '#include "script/BindingHits.h"',
         '#include "script/HostObjects.h"', '#include "script/Mono.h"', '',
         'namespace Vantor::Kandu::IL::Bind {', 'namespace {', '']
    reg = []
    hit_names = []
    body_start = len(c)
    for k in classes:
        h.append(f'// {k.full}')
        for m in k.members:
            fn = f'{k.name}_{m.stub}'
            rproto, rabi = cpp_type(m.ret, hosts)
            params = []
            if m.kind == 'new' or not m.static:
                if not k.native:
                    sys.exit(f'{k.full}.{m.name}: instance members need a native class')
                if m.kind != 'new':
                    params.append((f'{k.native}&', 'MonoObject*', 'self_', 'self', True))
            for t, n, req in m.params:
                proto, abi = cpp_type(t, hosts)
                params.append((proto, abi, n + '_', n, req))
            if m.kind == 'new':
                rproto = f'std::shared_ptr<{k.native}>'
            proto_params = ', '.join(f'{p} {n}' for p, _, _, n, _ in params)
            h.append(f'{rproto} {fn}({proto_params});')
            abi_list = [f'{a} {an}' for _, a, an, _, _ in params]
            if m.kind == 'new':
                abi_list.insert(0, 'MonoObject* this_')
            struct_ret = m.kind != 'new' and m.ret in STRUCTS
            if struct_ret:
                abi_list.append(f'{rproto}* result_')
                rabi = 'struct'
            abi_params = ', '.join(abi_list)
            tr_ret = 'void' if m.kind == 'new' or struct_ret else rabi
            c.append(f'{tr_ret} T_{fn}({abi_params}) {{')
            hit = len(hit_names)
            hit_names.append(f'{k.full}::_{m.stub}')
            c.append(f'    HitCount(g_hits[{hit}]);')
            c.append('    try {')
            call_args = []
            for proto, abi, an, n, req in params:
                if n == 'self':
                    c.append(f'        auto self = ::Vantor::Kandu::IL::HostObjects::Self<{k.native}>(self_);')
                    call_args.append('*self')
                elif proto.startswith('std::shared_ptr<'):
                    inner = proto[len('std::shared_ptr<'):-1]
                    c.append(f'        auto {n} = ::Vantor::Kandu::IL::HostObjects::Arg<{inner}>({an}, {"true" if req else "false"}, "{n}");')
                    call_args.append(n)
                elif abi == 'MonoString*':
                    if req:
                        c.append(f'        ::Vantor::Kandu::IL::Mono::RequireArg({an}, "{n}");')
                    call_args.append(f'::Vantor::Kandu::IL::Mono::ToOptString({an})')
                elif abi == 'MonoBoolean':
                    call_args.append(f'{an} != 0')
                elif abi.endswith('*') and abi[:-1] in STRUCTS.values():
                    call_args.append(f'*{an}')
                elif abi == 'int32_t' and proto != 'int32_t':
                    call_args.append(f'static_cast<{proto}>({an})')
                elif abi == 'MonoObject*':
                    if req:
                        c.append(f'        ::Vantor::Kandu::IL::Mono::RequireArg({an}, "{n}");')
                    call_args.append(an)
                else:
                    call_args.append(an)
            call = f'{fn}({", ".join(call_args)})'
            if m.kind == 'new':
                c.append(f'        ::Vantor::Kandu::IL::HostObjects::Attach<{k.native}>(this_, {call});')
            elif rabi == 'struct':
                c.append(f'        *result_ = {call};')
            elif rabi == 'void':
                c.append(f'        {call};')
            elif rabi == 'MonoString*':
                c.append(f'        return ::Vantor::Kandu::IL::Mono::ToMonoString({call});')
            elif rabi == 'MonoBoolean':
                c.append(f'        return {call} ? 1 : 0;')
            elif rabi == 'int32_t' and rproto != 'int32_t':
                c.append(f'        return static_cast<int32_t>({call});')
            elif rproto.startswith('std::shared_ptr<'):
                c.append(f'        return ::Vantor::Kandu::IL::BindSupport::WrapResult({call});')
            else:
                c.append(f'        return {call};')
            c.append('    } catch (...) {')
            c.append('        ::Vantor::Kandu::IL::Mono::SetPendingFromCurrent();')
            if tr_ret != 'void':
                c.append(f'        return {{}};')
            c.append('    }')
            c.append('}')
            c.append('')
            reg.append(f'    mono_dangerous_add_raw_internal_call("{k.full}::_{m.stub}", reinterpret_cast<const void*>(&T_{fn}));')
        h.append('')
    n = max(len(hit_names), 1)
    c[body_start:body_start] = [
        f'std::atomic<uint32_t> g_hits[{n}];',
        f'const char* const g_names[{n}] = {{' + ', '.join(f'"{x}"' for x in hit_names or ['']) + '};',
        '// Main thread only: a plain load and store, no locked add.',
        'inline void HitCount(std::atomic<uint32_t>& h) { h.store(h.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }',
        '']
    c.append('}  // namespace')
    c.append('')
    c.append(f'void {register}() {{')
    c.append(f'    ::Vantor::Kandu::IL::BindingHits::Register(g_names, g_hits, {len(hit_names)});')
    for k in classes:
        if k.native:
            bases = ''.join(f', {b}' for b in k.native_as)
            c.append(f'    ::Vantor::Kandu::IL::HostObjects::RegisterClass<{k.native}{bases}>("{k.full}");')
    c += reg
    c.append('}')
    c.append('')
    c.append('}  // namespace Vantor::Kandu::IL::Bind')
    h.append('// Registers every bound member with the runtime and every host class with HostObjects.')
    h.append(f'void {register}();')
    h.append('')
    h.append('}  // namespace Vantor::Kandu::IL::Bind')
    open(out_h, 'w', encoding='utf-8').write('\n'.join(h) + '\n')
    open(out_cpp, 'w', encoding='utf-8').write('\n'.join(c) + '\n')


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == 'cs':
        cs(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'api':
        api(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 6 and sys.argv[1] == 'cpp' and sys.argv[4] == '--register':
        rest, refs = sys.argv[6:], []
        while len(rest) >= 2 and rest[0] == '--ref':
            refs.append(rest[1])
            rest = rest[2:]
        cpp(sys.argv[2], sys.argv[3], rest, register=sys.argv[5], refs=refs)
    elif len(sys.argv) >= 4 and sys.argv[1] == 'cpp':
        cpp(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit(__doc__)
