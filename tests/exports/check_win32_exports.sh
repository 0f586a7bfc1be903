#!/usr/bin/env bash
# The 32-bit Windows DLL exports the stdcall functions under their decorated names, and only them.
set -euo pipefail
[ -f "$1" ] || { echo "no DLL at $1: cross-build the library first"; exit 1; }
dll=$1
expected="_ConfigRead@8 _ConfigWrite@12 _ElseCheck@8 _IdAddressSet@8 _MakeParity@4 _RomCodeRead@8 _RomCodeWrite@16 _WriterBitWaitSet@4 _WriterContextClose@4 _WriterContextOpen@8 _WriterContextUse@4 _WriterInit@4 _WriterLineSet@8 _WriterModeSet@4 _WriterOverprogramSet@4 _WriterPartSelect@4 _WriterPortOpen@12 _WriterPortSelect@4 _WriterPulseStat@4 _WriterTimingSet@4"
got=$(i686-w64-mingw32-objdump -p "$dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[ *[0-9]+\]/ {print $NF}' | sort |
  tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$expected" ]; then
  echo "exports of $dll:"; echo "  got:      $got"; echo "  expected: $expected"; exit 1
fi
echo "ok: $got"
