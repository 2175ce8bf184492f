#!/usr/bin/env bash
# Checks a packaged plug-in module: it exports the CLAP and VST3 entry points and nothing else,
# no code of ours runs at load (no static initialisers in our libraries' objects, and the
# module's init array holds only the toolchain's own entry), and it ships stripped, its
# symbols and line tables in the debug file that its debug link names (a path from the
# module's folder, as debuggers read it) with that file's checksum.
# Usage: check_module.sh <module> [static library ...]
set -euo pipefail
module=$1
shift
fail=0

case "$(head -c 2 "$module")" in
  MZ) prefix=x86_64-w64-mingw32- ;;
  *) prefix= ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The symbols come from the debug file; without one, from the module itself.
symbol_file=$module
if "${prefix}objcopy" --dump-section .gnu_debuglink="$tmp/link" "$module" "$tmp/copy" 2>/dev/null &&
   [ -s "$tmp/link" ]; then
  link=$(head -c 4096 "$tmp/link" | tr '\0' '\n' | head -n 1)
  symbol_file=$(dirname "$module")/$link
  if [ ! -f "$symbol_file" ]; then
    echo "debug file $link missing from the module's folder"
    fail=1
    symbol_file=$module
  else
    if [ -z "$("${prefix}nm" "$symbol_file" 2>/dev/null | head -n 1)" ]; then
      echo "debug file $link holds no symbols"
      fail=1
    fi
    # grep reads to the end: under pipefail a grep -q that stops early fails objdump's write.
    if ! "${prefix}objdump" -h "$symbol_file" | grep ' \.debug_line ' >/dev/null; then
      echo "debug file $link holds no line tables"
      fail=1
    fi
    # The link ends with the file's CRC-32, the one gzip's trailer holds; debuggers refuse a
    # file whose checksum differs.
    if [ "$(tail -c 4 "$tmp/link" | od -An -tx1)" != "$(gzip -1 -c "$symbol_file" | tail -c 8 | head -c 4 | od -An -tx1)" ]; then
      echo "debug file $link does not match the checksum in the debug link"
      fail=1
    fi
  fi
else
  echo "no debug link: the module does not name its debug file"
  fail=1
fi
if [ -n "$("${prefix}nm" "$module" 2>/dev/null | head -n 1)" ] ||
   "${prefix}objdump" -h "$module" | grep ' \.debug_' >/dev/null; then
  echo "the module is not stripped: it carries symbols or debug information"
  fail=1
fi

case "$(head -c 2 "$module")" in
  MZ)
    exports=$(x86_64-w64-mingw32-objdump -p "$module" |
      awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^\t\[/{print $NF} t&&/^$/{t=0}' | sort)
    expected=$(printf '%s\n' ExitDll GetPluginFactory InitDll clap_entry | sort)
    objdump_tool=x86_64-w64-mingw32-objdump
    # The constructor list the C runtime runs at load (between the -1 and 0 sentinels) may
    # hold only the toolchain's own entries, no static initialiser of a translation unit.
    symbols=$(x86_64-w64-mingw32-nm "$symbol_file" 2>/dev/null || true)
    list=$(echo "$symbols" | awk '$3 == "__CTOR_LIST__" {print $1}')
    end=$(echo "$symbols" | awk '$3 == "__DTOR_LIST__" {print $1}')
    if [ -n "$list" ] && [ -n "$end" ]; then
      entries=$($objdump_tool -s -j .text --start-address=0x$list --stop-address=0x$end "$module" |
        awk 'NR > 4 {for (i = 2; i <= 5; ++i) if (length($i) == 8 && $i ~ /^[0-9a-f]+$/) printf "%s", $i}' |
        fold -w 16 | while read -r word; do
          # Little-endian 64-bit words to addresses.
          echo "$word" | sed -E 's/(..)(..)(..)(..)(..)(..)(..)(..)/\8\7\6\5\4\3\2\1/'
        done)
      for address in $entries; do
        case "$address" in ffffffffffffffff | 0000000000000000) continue ;; esac
        name=$(echo "$symbols" | awk -v a="$address" '$1 == a && $3 !~ /^\./ {print $3; exit}')
        if [[ "$name" == _GLOBAL__sub_I_* ]]; then
          echo "static initialiser run at load: $name"
          fail=1
        fi
      done
    else
      echo "no symbol table: the constructor list is not checked"
    fi
    ;;
  *)
    exports=$(nm -D --defined-only "$module" | awk '{print $3}' | sort)
    expected=$(printf '%s\n' GetPluginFactory ModuleEntry ModuleExit clap_entry | sort)
    objdump_tool=objdump
    # The init array may hold only the toolchain's own entry (frame_dummy, 8 bytes), and no
    # static initialiser function may be linked in.
    size=$(readelf -SW "$module" | awk '$2 == ".init_array" {print $6}')
    if [ -n "$size" ] && [ $((16#$size)) -gt 8 ]; then
      echo "init array holds $((16#$size / 8)) entries"
      fail=1
    fi
    if nm "$symbol_file" | grep -q '_GLOBAL__sub_I_'; then
      echo "static initialisers linked in:"
      nm "$symbol_file" | grep '_GLOBAL__sub_I_'
      fail=1
    fi
    ;;
esac

if [ "$exports" != "$expected" ]; then
  echo "exported symbols differ:"
  diff <(echo "$expected") <(echo "$exports") || true
  fail=1
fi

# Our own objects: none may carry a static initialiser.
for lib in "$@"; do
  bad=$($objdump_tool -h "$lib" 2>/dev/null | awk '/^In archive/{next} /file format/{obj=$1} $2 ~ /^\.(init_array|ctors)/{print obj, $2}' || true)
  if [ -n "$bad" ]; then
    echo "static initialisers in $(basename "$lib"):"
    echo "$bad"
    fail=1
  fi
done

if [ "$fail" -eq 0 ]; then echo "module OK: $(echo $exports)"; fi
exit "$fail"
