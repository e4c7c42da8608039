# Shared by the project's scripts: installs the Debian packages the build needs and configures a
# build folder.

QD_PACKAGES=(build-essential cmake pkg-config libxml2-dev libcurl4-openssl-dev
             googletest libgtest-dev libgmock-dev libbenchmark-dev python3
             libharfbuzz-dev libfreetype-dev libfontconfig-dev fonts-liberation2)

qd_install_dependencies() {
  local missing=()
  local p
  for p in "${QD_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

qd_configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
}
