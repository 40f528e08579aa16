#!/usr/bin/env python3
"""Writes a C# source that compiles to a script assembly of about 1 MB (load benchmark)."""
import sys
out = []
out.append('using System;\nnamespace Zelk.Tarvo.Big {')
for c in range(680):
    out.append(f'public class Rules{c} {{')
    out.append('  public int total; public string name = "r";')
    for m in range(12):
        out.append(f'  public int Step{m}(int a, int b) {{ int s = a; for (int i = 0; i < b; i++) {{ s += i * {m + 1} ^ {c}; if (s > 100000) s -= {c + 7}; }} total += s; return s; }}')
    out.append(f'  public override string ToString() {{ return "Rules{c}:" + total + name; }}')
    out.append('}')
out.append('}')
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
