#!/usr/bin/env bash
# The shared library exports its C ABI and nothing else.
set -euo pipefail
lib=$1
expected="ConfigRead ConfigWrite ElseCheck IdAddressSet MakeParity RomCodeRead RomCodeWrite WriterBitWaitSet WriterContextClose WriterContextOpen WriterContextUse WriterInit WriterLineSet WriterModeSet WriterOverprogramSet WriterPartSelect WriterPortOpen WriterPortSelect WriterPulseStat WriterTimingSet"
got=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$expected" ]; then
  echo "exports of $lib:"; echo "  got:      $got"; echo "  expected: $expected"; exit 1
fi
echo "ok: $got"
