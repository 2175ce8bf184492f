"""What the two case-table generators share: the code points a case mapping changes, packed
into ranges, and writing the generated C++ file. Standard library only."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE_DIR = os.path.join(ROOT, "karvel", "src", "preset_browser")


def mappings(convert):
    """(single, multi): code points `convert` maps to one other code point, as (cp, target),
    and those it maps to several, as (cp, text)."""
    single, multi = [], []
    for cp in range(0x110000):
        out = convert(chr(cp))
        if out == chr(cp):
            continue
        if len(out) == 1:
            single.append((cp, ord(out)))
        else:
            multi.append((cp, out))
    return single, multi


def ranges(single):
    """Runs of (first, last, stride, delta): every stride-th code point from first to last
    maps to itself + delta."""
    out = []
    i = 0
    while i < len(single):
        cp, target = single[i]
        delta = target - cp
        best = (cp, cp, 1, delta)
        for stride in (1, 2):
            j = i
            last = cp
            while j + 1 < len(single) and single[j + 1][0] == last + stride and single[j + 1][1] - single[j + 1][0] == delta:
                j += 1
                last = single[j][0]
            if last - cp > best[1] - best[0]:
                best = (cp, last, stride, delta)
        out.append(best)
        n = (best[1] - best[0]) // best[2] + 1
        i += n
    return out


def range_rows(single):
    """The C++ initialiser rows of ranges(single)."""
    return ["    {0x%04X, 0x%04X, %d, %d}," % r for r in ranges(single)]


def write_table(file_name, lines):
    with open(os.path.join(TABLE_DIR, file_name), "w", newline="\n") as f:
        f.write("\n".join(lines))
