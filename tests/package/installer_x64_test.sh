#!/usr/bin/env bash
# The x64 installer under Wine: see installer.sh.
exec bash "$(dirname "$0")/installer.sh" x64
