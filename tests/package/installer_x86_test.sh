#!/usr/bin/env bash
# The x86 installer under Wine: see installer.sh.
exec bash "$(dirname "$0")/installer.sh" x86
