#!/usr/bin/env bash
# One round of the program's writers on a copy of a server tree, for
# kill-loop.py: every step may be interrupted, and a second run of the whole
# round must then finish the work without doing any step twice.
#
#   writer_round.sh DIR STEPS
#
# DIR holds `tree/` (a server installation) and gets `home/` (the program's
# base folder, LANZHOU_HOME). STEPS is one of:
#   registry  import the tree, set one port, add one map, add a zone, generate
#             the zone files, add an item, import an item list, add an account
#   deploy    deploy the fake players into the tree
#   undeploy  take a deployment out again
#   site      generate a site whose pictures come from its own images/
# The program is $LANZHOUKIT (default: build-nogui/lanzhoukit of this tree).
set -u
dir=$1
steps=$2
bin=${LANZHOUKIT:-$(cd "$(dirname "$0")/.." && pwd)/build-nogui/lanzhoukit}
export LANZHOU_HOME="$dir/home"
mkdir -p "$LANZHOU_HOME"
# Killing this script kills the step that is running (as killing the
# program would), so a rerun never meets a step of the killed run.
lz() { setpriv --pdeathsig KILL "$bin" "$@"; }

case "$steps" in
  registry)
    lz versions list | grep -q "$dir/tree" || lz versions add "$dir/tree" || exit 1
    lz versions set-port MsgSrvPort 4950 || exit 1
    grep -q "JiuJiu" "$dir/tree/Mir200/Envir/MapInfo.txt" 2>/dev/null || lz versions add-map 99 JiuJiu || exit 1
    lz zones list | grep -q "测试区" || lz zones add 测试区 || exit 1
    lz zones generate >/dev/null || exit 1
    lz items add 杀戮之刃 || exit 1
    printf '屠龙刀\r\n裁决之杖\r\n' > "$LANZHOU_HOME/list.txt"
    lz items import "$LANZHOU_HOME/list.txt" || exit 1
    # (no pipeline into a writing step: its process would outlive a kill of this script)
    printf 'pw123456' > "$LANZHOU_HOME/pw.txt"
    lz accounts list | grep -q "^值班" || lz accounts add 值班 < "$LANZHOU_HOME/pw.txt" || exit 1
    ;;
  deploy)
    printf '{"fake_password": "Pw123456"}' > "$LANZHOU_HOME/deploy.json"
    printf '{}' > "$LANZHOU_HOME/fake.json"
    lz fakeplayers deploy "$dir/tree" "$LANZHOU_HOME/fake.json" >/dev/null || exit 1
    ;;
  undeploy)
    if ls "$dir/tree" | grep -q "^假人系统部署说明.txt$"; then
      lz fakeplayers undeploy "$dir/tree" >/dev/null || exit 1
    fi
    ;;
  site)
    lz site generate "$dir/site/site.json" "$dir/site" >/dev/null || exit 1
    ;;
  *)
    echo "unknown steps: $steps" >&2
    exit 2
    ;;
esac
exit 0
