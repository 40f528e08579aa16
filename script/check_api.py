#!/usr/bin/env python3
"""Keeps the api lists (<folder>/bind/api.list) and the bindings together.

    check_api.py OUT.cs OUT.map --tables TABLES... --lists LISTS...
    check_api.py draft TABLES...        prints list lines for the members of the tables

An api list holds the members that scripts reach, one a line ('#' starts a comment):

    <full C# type name> | <the member as a C# declaration as scripts see it>

    Vantor.Sys.Log | static void Debug(string msg)
    Vantor.Sys.Log | static Vantor.Sys.LogType LogLevel { get; set; }
    Vantor.Msg.MsgData | MsgData(string name)                      constructor
    Vantor.Kandu.Persist.GameSaveBus | const string MSG_Save = "Save@GameSaveBus"
    Engine.Vector2 | float x                                       field (read and written)
    Engine.Vector2 | static readonly Engine.Vector2 zero           field (read only)
    Vantor.Sys.LogType | enum LogType { Debug = 1, Info = 2 }      enumeration and its values
    Vantor.Kandu.Core.IAsyncAction | interface IAsyncAction        a type (class, struct, interface)
    Vantor.Kandu.Core.Beat | delegate void Beat(float dt)          delegate type
    Helvo.Core.BindLib.BindList | static System.Collections.Generic.List<T> Bind<T>(System.Collections.Generic.List<T> list)

Checks, all failing the build:
- every member of a binding table (except `internal` ones) has its line in some list;
- OUT.cs references every listed member with its exact shape (static or instance,
  parameter and result types, read or write, constant values); it is compiled against the
  binding assembly, so a line without a binding does not build.
OUT.map gives, for each listed member that a binding table backs, the folder of its list
and the trampolines that serve it ("<folder>\\t<line>\\t<Class>::_<stub> ..."), for the
tests that show each one is called (each folder's script test checks its own lines).
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_bindings as gb  # noqa: E402


class Line:
    def __init__(self, path, no, typ, decl):
        self.path, self.no, self.type, self.decl = path, no, typ, decl
        self.kind = None
        self.static = False
        self.name = None
        self.ret = None
        self.params = []
        self.tparams = []
        self.get = self.set = False
        self.value = None
        self.enum_values = []

    def where(self):
        return f'{self.path}:{self.no}'

    def text(self):
        return f'{self.type} | {self.decl}'


def split_params(text):
    out, depth, cur = [], 0, ''
    for ch in text:
        if ch in '<[(':
            depth += 1
        elif ch in '>])':
            depth -= 1
        if ch == ',' and depth == 0:
            out.append(cur)
            cur = ''
        else:
            cur += ch
    if cur.strip():
        out.append(cur)
    params = []
    for p in out:
        p = p.split('=', 1)[0].strip()
        t, _, n = p.rpartition(' ')
        params.append((norm(t), n))
    return params


def norm(t):
    return re.sub(r'\s+', '', t.rstrip('!').strip()).replace(',', ', ')


def parse_line(path, no, raw):
    typ, sep, decl = raw.partition('|')
    if not sep:
        sys.exit(f'{path}:{no}: expected "<type> | <declaration>": {raw}')
    ln = Line(path, no, typ.strip(), decl.strip())
    d = ln.decl
    short = ln.type.rpartition('.')[2]
    m = re.match(r'enum\s+(\w+)\s*(?:\{(.*)\})?$', d)
    if m:
        ln.kind, ln.name = 'enum', m.group(1)
        for part in (m.group(2) or '').split(','):
            if part.strip():
                n, _, v = part.partition('=')
                ln.enum_values.append((n.strip(), v.strip() or None))
        return ln
    m = re.match(r'(?:(?:public|static|abstract|sealed|partial)\s+)*(class|struct|interface)\s+(\w+)', d)
    if m:
        ln.kind, ln.name = 'type', m.group(2)
        return ln
    m = re.match(r'delegate\s+(\S+)\s+(\w+)\((.*)\)$', d)
    if m:
        ln.kind, ln.ret, ln.name, ln.params = 'delegate', norm(m.group(1)), m.group(2), split_params(m.group(3))
        return ln
    mods = []
    while True:
        m = re.match(r'(static|override|virtual|readonly|const|abstract)\s+', d)
        if not m:
            break
        mods.append(m.group(1))
        d = d[m.end():]
    ln.static = 'static' in mods or 'const' in mods
    m = re.match(r'(\w+)\((.*)\)$', d)
    if m and m.group(1) == short:
        ln.kind, ln.name, ln.params = 'new', short, split_params(m.group(2))
        return ln
    m = re.match(r'(.+?)\s+(\w+)\s*\{(.*)\}$', d)
    if m:
        ln.kind, ln.ret, ln.name = 'prop', norm(m.group(1)), m.group(2)
        acc = m.group(3)
        ln.get, ln.set = 'get' in acc, 'set' in acc
        return ln
    m = re.match(r'(.+?)\s+(\w+)\s*(?:<([\w\s,]+)>)?\((.*?)\)((?:\s+where\s+\w+\s*:[^:]+?)*)$', d)
    if m:
        ln.kind, ln.ret, ln.name = 'method', norm(m.group(1)), m.group(2)
        ln.tparams = [t.strip() for t in (m.group(3) or '').split(',') if t.strip()]
        ln.params = split_params(m.group(4))
        # A type argument that meets the constraint: its last named type, else int.
        ln.targs = {t: 'int' for t in ln.tparams}
        for w in re.finditer(r'where\s+(\w+)\s*:\s*(.+?)(?=\s+where\s|$)', m.group(5) or ''):
            named = [c.strip() for c in w.group(2).split(',') if c.strip() not in ('class', 'struct', 'new()')]
            ln.targs[w.group(1)] = named[-1] if named else ('object' if 'class' in w.group(2) else 'int')
        return ln
    m = re.match(r'(.+?)\s+(\w+)\s*(?:=\s*(.+))?$', d)
    if m:
        ln.kind, ln.ret, ln.name, ln.value = 'field', norm(m.group(1)), m.group(2), m.group(3)
        ln.get = True
        ln.set = not ('readonly' in mods or 'const' in mods)
        ln.const = 'const' in mods
        return ln
    sys.exit(f'{path}:{no}: cannot read the declaration: {raw}')


def read_lists(paths):
    lines = []
    for path in paths:
        for no, raw in enumerate(open(path, encoding='utf-8'), 1):
            raw = raw.strip()
            if not raw or raw.startswith('#'):
                continue
            lines.append(parse_line(os.path.relpath(path), no, raw))
    return lines


def member_matches(ln, k, m):
    if ln.type != k.full or ln.name != (k.name if m.kind == 'new' else m.name):
        return False
    if m.kind == 'new':
        return ln.kind == 'new' and [t for t, _ in ln.params] == [norm(t) for t, _, _ in m.params]
    if m.kind in ('get', 'set'):
        return ln.kind in ('prop', 'field') and ln.static == m.static and (ln.get if m.kind == 'get' else ln.set)
    return (ln.kind == 'method' and ln.static == m.static and norm(m.ret) == ln.ret and
            [t for t, _ in ln.params] == [norm(t) for t, _, _ in m.params])


def draft(tables):
    for k in gb.parse(tables):
        props = {}
        for m in k.members:
            if m.internal:
                continue
            ps = ', '.join(f'{t} {n}' + (f' = {p.default}' if p.default else '') for p in m.params for t, n, _ in [p])
            if m.kind == 'new':
                print(f'{k.full} | {k.name}({ps})')
            elif m.kind in ('get', 'set'):
                if m.name not in props:
                    props[m.name] = [m]
                    typ = m.ret if m.kind == 'get' else m.params[0][0]
                    acc = ' '.join(f'{x.kind};' for x in k.members if x.name == m.name and x.kind in ('get', 'set'))
                    print(f'{k.full} | {"static " if m.static else ""}{typ} {m.name} {{ {acc} }}')
            else:
                mod = 'static ' if m.static else ('override ' if m.override else '')
                print(f'{k.full} | {mod}{m.ret} {m.name}({ps})')


def dflt(t):
    return f'default({t})'


def gen_cs(lines):
    w = ['// Generated from */bind/api.list by script/check_api.py. Do not edit.',
         '// Never run: each method uses one listed member with its listed shape, so that a',
         '// member without its binding fails this assembly\'s build.',
         '#pragma warning disable 168, 219, 414, 618',
         'namespace Vantor.ApiCheck {', 'static class Use {']
    for i, ln in enumerate(lines):
        T = ln.type
        w.append(f'    // {ln.where()}: {ln.text()}')
        if ln.kind == 'delegate':
            ps = ', '.join(f'{t} a{j}' for j, (t, _) in enumerate(ln.params))
            body = '' if ln.ret == 'void' else f'return default({ln.ret});'
            w.append(f'    static {ln.ret} D{i}({ps}) {{ {body} }}')
            w.append(f'    static void L{i}() {{ {T} d = D{i}; }}')
            continue
        b = []
        if ln.kind == 'enum':
            b.append(f'System.Type t = typeof({T});')
            for j, (n, v) in enumerate(ln.enum_values):
                b.append(f'{T} e{j} = {T}.{n};')
                if v is not None:
                    b.append(f'byte[] c{j} = new byte[(int){T}.{n} == ({v}) ? 1 : -1];')
        elif ln.kind == 'type':
            b.append(f'System.Type t = typeof({T});')
        else:
            sub = getattr(ln, 'targs', {})

            def st(t):
                for tp, r in sub.items():
                    t = re.sub(rf'\b{tp}\b', r, t)
                return t
            target = T if ln.static else 'o'
            if not ln.static and ln.kind != 'new':
                b.append(f'{T} o = default({T});')
            args = ', '.join(dflt(st(t)) for t, _ in ln.params)
            targs = f'<{", ".join(sub.values())}>' if sub else ''
            if ln.kind == 'new':
                b.append(f'{T} n = new {T}({args});')
            elif ln.kind == 'method':
                call = f'{target}.{ln.name}{targs}({args})'
                b.append(f'{call};' if ln.ret == 'void' else f'{st(ln.ret)} r = {call};')
            else:
                if ln.get:
                    b.append(f'{ln.ret} v = {target}.{ln.name};')
                if ln.set:
                    b.append(f'{target}.{ln.name} = default({ln.ret});')
                if ln.kind == 'field' and getattr(ln, 'const', False):
                    b.append(f'const {ln.ret} k = {T}.{ln.name};')
                    if ln.value is not None:
                        b.append(f'byte[] c = new byte[k == ({ln.value}) ? 1 : -1];')
        w.append(f'    static void L{i}() {{ ' + ' '.join(b) + ' }')
    w += ['}', '}', '']
    return '\n'.join(w)


def main(argv):
    if len(argv) >= 2 and argv[1] == 'draft':
        return draft(argv[2:])
    out_cs, out_map = argv[1], argv[2]
    rest = argv[3:]
    tables, lists, cur = [], [], None
    for a in rest:
        if a == '--tables':
            cur = tables
        elif a == '--lists':
            cur = lists
        else:
            cur.append(a)
    classes = gb.parse(tables)
    lines = read_lists(lists)
    seen = {}
    for ln in lines:
        key = ln.text()
        if key in seen:
            sys.exit(f'{ln.where()}: listed twice (first at {seen[key]}): {key}')
        seen[key] = ln.where()
    missing, stubs = [], {id(ln): [] for ln in lines}
    for k in classes:
        for m in k.members:
            hits = [ln for ln in lines if member_matches(ln, k, m)]
            for ln in hits:
                stubs[id(ln)].append(f'{k.full}::_{m.stub}')
            if not hits and not m.internal:
                missing.append(f'{k.full} . {m.kind} {m.name}')
    if missing:
        sys.exit('bound members without a line in any */bind/api.list (see `check_api.py draft`):\n  ' +
                 '\n  '.join(missing))
    open(out_cs, 'w', encoding='utf-8').write(gen_cs(lines))
    with open(out_map, 'w', encoding='utf-8') as f:
        for ln in lines:
            folder = os.path.basename(os.path.dirname(os.path.dirname(os.path.abspath(ln.path))))
            f.write(folder + '\t' + ln.text() + '\t' + ' '.join(stubs[id(ln)]) + '\n')


if __name__ == '__main__':
    main(sys.argv)
