# Shared by the install benchmark and the reliability run: release build, test trees, a loopback
# server and tree comparison. Sourced, not run.

bench_build() {
  build=build/bench-install
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLIX_BUILD_UI=OFF >/dev/null
  cmake --build "$build" --target bench_install_update bench_install_serve bench_staging_swap \
    -j2 >/dev/null
  driver="$build/bench/install/bench_install_update"
  serve="$build/bench/install/bench_install_serve"
}

# make_tree DIR FILES MIB_PER_FILE SEED: incompressible files in a few subfolders, plus the
# tree's "checksums.txt".
make_tree() {
  local dir=$1 files=$2 mib=$3 seed=$4 i
  mkdir -p "$dir"
  for ((i = 0; i < files; i++)); do
    mkdir -p "$dir/data/d$((i % 8))"
    head -c $((mib * 1048576)) /dev/urandom >"$dir/data/d$((i % 8))/f$i.pak"
  done
  printf 'engine %s\n' "$seed" >"$dir/Quellix.exe"
  (cd "$dir" && find . -type f ! -name checksums.txt -printf '%P\n' | sort |
    xargs -d '\n' sha256sum >checksums.txt)
}

server_pid=""

# start_server FILE: serves it on loopback; sets url and server_pid.
start_server() {
  local out
  out=$(mktemp)
  "$serve" "$1" >"$out" &
  server_pid=$!
  for _ in $(seq 100); do
    url=$(head -n1 "$out")
    [ -n "$url" ] && break
    sleep 0.05
  done
  rm -f "$out"
}

# tree_digest DIR: one line per regular file, "sha256  path", sorted; empty for a missing folder.
tree_digest() {
  [ -d "$1" ] || return 0
  (cd "$1" && find . -type f -printf '%P\n' | sort | xargs -r -d '\n' sha256sum)
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
