#!/usr/bin/env bash
# Runs a command of this checkout inside a Debian system of another release,
# made from Debian's own packages, as a newcomer on that release would run it.
#
#   tools/debian.sh RELEASE COMMAND [ARGS...]     (RELEASE: 12 or 13)
#
# The system lives outside the checkout, in $SONIVARA_DEBIAN_ROOT or else
# /var/cache/sonivara/debianRELEASE. The first run makes it with debootstrap;
# later runs reuse it and bring it up to date. The checkout is bound into it
# at its own path, so the command runs there as it would here.
#
# Everything runs in a mount and process namespace of its own: the mounts it
# needs (/proc, /sys, a small /dev, /dev/pts, /dev/shm, /run) exist only
# there, and when the command ends, whatever it left running (a sound server,
# an X server) ends with it, and the mounts go with the namespace, however
# the run ends. No sound card or other device of the machine is reachable
# inside: the tests' sound servers there get only their null sinks.
#
# Needs root (it asks sudo otherwise).
set -euo pipefail

usage() {
  echo "usage: tools/debian.sh 12|13 COMMAND [ARGS...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
release=$1
shift
case "$release" in
  12) codename=bookworm ;;
  13) codename=trixie ;;
  *) usage ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
root=${SONIVARA_DEBIAN_ROOT:-/var/cache/sonivara/debian$release}

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=SONIVARA_DEBIAN_ROOT,SONIVARA_BUILD_DIR,CI "$0" "$release" "$@"
fi

say() { echo "debian $release: $*" >&2; }
case "$root" in
  / | "") say "refusing to use '$root' as the system's folder" && exit 2 ;;
esac

# The repository of a worktree (outside the checkout), if that is what this is.
gitdir=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
case "$gitdir" in
  "$here"/* | "") gitdir="" ;;
esac

# The mirrors this machine's apt already uses: the archive and its security
# updates. Without such a configuration, debootstrap's default archive.
host_mirror() { # pattern of the suite
  apt-get indextargets --format '$(SITE) $(RELEASE)' 'Identifier: Packages' 2>/dev/null |
    awk -v re="$1" '$2 ~ re { print $1; exit }'
}

# The namespace's first process: mounts what the command needs, then runs it.
# The mounts are private to the namespace, so nothing is left behind.
inside=$(
  cat <<'SH'
set -euo pipefail
root=$1 here=$2 gitdir=$3
shift 3
mount --make-rprivate /
mount -t proc proc "$root/proc"
mount --rbind -o ro /sys "$root/sys" 2>/dev/null || mount --bind /sys "$root/sys"
mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
for node in null zero full random urandom tty; do
  touch "$root/dev/$node"
  mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
mkdir -p "$root/run/lock" "$root/run/user"
mkdir -p "$root$here"
mount --bind "$here" "$root$here"
# A worktree's repository lies outside it; git reads it, nothing writes it.
if [ -n "$gitdir" ]; then
  mkdir -p "$root$gitdir"
  mount --bind "$gitdir" "$root$gitdir"
  mount -o remount,bind,ro "$root$gitdir"
fi
cd "$root"
exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive ${CI:+CI="$CI"} \
  ${SONIVARA_BUILD_DIR:+SONIVARA_BUILD_DIR="$SONIVARA_BUILD_DIR"} \
  GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0="$here" \
  /bin/bash -c 'cd "$1" && shift && exec "$@"' - "$here" "$@"
SH
)
in_system() {
  unshare --mount --pid --fork --kill-child bash -c "$inside" - "$root" "$here" "$gitdir" "$@" 9>&-
}

make_system() {
  local mirror security fresh=$root.new
  mirror=$(host_mirror '^[a-z]+$')
  security=$(host_mirror '-security$')
  say "making a Debian $release ($codename) system in $root (a few minutes, once)"
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq debootstrap >/dev/null
  rm -rf "$fresh"
  mkdir -p "$(dirname "$root")"
  # git for the checkout's own commands (the format check lists its files).
  debootstrap --variant=minbase --include=git "$codename" "$fresh" ${mirror:+"$mirror"} >"$root.log" 2>&1 || {
    tail -n 30 "$root.log" >&2
    say "debootstrap failed (its log: $root.log)"
    exit 1
  }
  mirror=${mirror:-$(awk '$1 == "deb" { print $2; exit }' "$fresh/etc/apt/sources.list")}
  rm -f "$fresh/etc/apt/sources.list"
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$codename" "$codename"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    [ -z "$security" ] ||
      printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: %s\n' \
        "$security" "$codename" /usr/share/keyrings/debian-archive-keyring.gpg
  } >"$fresh/etc/apt/sources.list.d/debian.sources"
  printf '#!/bin/sh\nexit 101\n' >"$fresh/usr/sbin/policy-rc.d"
  chmod 755 "$fresh/usr/sbin/policy-rc.d"
  # Only a whole system takes the name that later runs look for.
  mv "$fresh" "$root"
}

# Brought up to date at every run, as a newcomer's system would be.
update_system() {
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  local proxy=""
  eval "$(apt-config shell proxy Acquire::http::Proxy)"
  if [ -n "$proxy" ]; then
    echo "Acquire::http::Proxy \"$proxy\";" >"$root/etc/apt/apt.conf.d/00proxy"
  else
    rm -f "$root/etc/apt/apt.conf.d/00proxy"
  fi
  # What runs before left in the system's /tmp (nothing else runs there now).
  find "$root/tmp" -mindepth 1 -delete
  chmod 1777 "$root/tmp"
  say "bringing $root up to date"
  # A run that was stopped in the middle of an installation is finished first.
  in_system bash -c 'dpkg --configure -a &&
    apt-get -o DPkg::Lock::Timeout=600 update -qq &&
    apt-get -o DPkg::Lock::Timeout=600 -y -qq upgrade >/dev/null'
}

# Two checkouts may use one system at once: making or updating it takes it
# alone, running a command shares it (inside, apt and the package check wait
# for each other by their own locks, as on any machine).
main() {
  mkdir -p "$(dirname "$root")"
  exec 9>"$root.lock"
  if ! flock -n -x 9; then
    say "waiting for another run in $root"
    flock -x 9
  fi
  [ -x "$root/usr/bin/apt-get" ] || make_system
  update_system
  flock -s 9

  say "running $* in $root"
  local status=0
  in_system "$@" || status=$?
  # A build folder made inside belongs to root; hand it to the checkout's owner.
  if [ -n "${SONIVARA_BUILD_DIR:-}" ] && [ -d "$SONIVARA_BUILD_DIR" ]; then
    chown -R --reference="$here" "$SONIVARA_BUILD_DIR" 2>/dev/null || true
  fi
  exit "$status"
}

# Read whole before it runs: a checkout updated while a long run goes on
# must not change the rest of this script under it.
main "$@"
