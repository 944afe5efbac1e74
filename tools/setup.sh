#!/usr/bin/env bash
# Installs everything Quillmar needs to build, run and test on a fresh Debian 12
# machine. Safe to run again: packages already present are skipped, and npm ci
# only runs when the lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache mold git
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # Qt 6 and coroutines
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  qt6-webchannel-dev qt6-multimedia-dev qt6-image-formats-plugins
  qt6-svg-dev qt6-declarative-dev
  libqt6sql6-sqlite qt6-qpa-plugins
  qcoro-qt6-dev
  # native libraries
  libespeak-ng-dev espeak-ng-data
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libavfilter-dev
  libpoppler-cpp-dev libtesseract-dev libleptonica-dev tesseract-ocr-eng
  libhunspell-dev hunspell-en-us hunspell-en-gb hunspell-de-de hunspell-fr
  zlib1g-dev libicu-dev libplist-dev libarchive-dev libsqlite3-dev
  # runtime: playback, desktop bus, headless display, private sound server
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  dbus dbus-x11 xvfb xauth pulseaudio iproute2 util-linux
  # mail with an attachment (xdg-email); real X key events and clicks under a
  # real window manager in the key tests (tools/with-x11.sh)
  xdg-utils xdotool openbox x11-utils
  # translation of a passage: Apertium with its English–Spanish pair
  apertium apertium-eng-spa
  # the desktop entry's check and gdbus for the one-instance checks
  desktop-file-utils libglib2.0-bin
  # the browser test: the Quillmar button in a real, headless Chromium
  chromium
  fonts-dejavu-core
)

# The tools the PDF and figure fixtures are made with
# (imports/pdf/tests/fixtures/make_*_fixtures.py). The fixtures are committed, so
# the tests need none of them: only `tools/setup.sh --fixture-tools` installs them.
fixture_packages=(
  libreoffice-writer-nogui libreoffice-impress abiword pandoc calibre weasyprint
  texlive-latex-base texlive-latex-recommended texlive-pictures lmodern
  # asciidoctor-pdf, ConTeXt and groff -mom; Writer's hyphenation of German
  # and French text
  ruby-asciidoctor-pdf context groff hyphen-de hyphen-fr
)
[[ ${1:-} == --fixture-tools ]] && debian_packages+=("${fixture_packages[@]}")

# Node.js and npm: this machine kind ships its own; Debian's are only a fallback
# (they conflict with the shipped one).
command -v npm >/dev/null 2>&1 || debian_packages+=(nodejs npm)

missing=()
for p in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Page scripts, reader assets and the neural-voice runtime come from npm at the
# exact versions of package-lock.json.
stamp=node_modules/.quillmar-lock
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
