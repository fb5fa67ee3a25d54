/*
 * Sorts the command line into flags, files and at most one error, and prints the help text.
 * Parsecommandline walks the arguments once and only checks the values of --pipe, --control-file
 * and Qt's options; it steps over them so that they are not taken for files. It prints nothing and
 * never exits: the caller acts on the result.
 */
#include "desktop/commandline.h"

#include <cstring>
#include <span>
#include <string_view>

namespace gs {
namespace {

// Qt's own options that take a value; they reach QApplication unchanged.
constexpr std::string_view QTVALUED[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                                         "geometry", "qwindowgeometry", "qwindowicon", "qwindowtitle", "style",
                                         "stylesheet", "session", "name", "title"};
// These take no value, so "-sync=1" is refused as unknown.
constexpr std::string_view QTFLAGS[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

bool Among(std::string_view name, std::span<const std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

t_commandline Parsecommandline(int argc, const char* const* argv) {
  t_commandline c;
  bool options = true;
  // Keeps the first error only. Parsing goes on after it, so a later --help is still noted.
  auto fail = [&c](const std::string& why) {
    if (c.error.empty()) c.error = why;
  };
  for (int i = 1; i < argc; i++) {
    const std::string_view a = argv[i];
    // An empty argument and a lone "-" count as files. After "--" everything does, even "--help"
    // or a second "--".
    if (!options || a.empty() || a[0] != '-' || a == "-") {
      c.files.emplace_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
    } else if (a == "--help" || a == "-h") {
      c.help = true;
    } else if (a == "--version") {
      c.version = true;
    } else if (a == "--headless") {
      c.headless = true;
    } else if (a == "--control" || a.starts_with("--control=")) {
      // Text after "--control=" is accepted and ignored.
      c.control = true;
    } else if (a.starts_with("--pipe=") || a.starts_with("--control-file=")) {
      if (a.back() == '=') fail("option '" + std::string(a) + "' needs a value");
    } else if (a == "--pipe" || a == "--control-file") {
      // Steps over the value whatever it looks like: in "--pipe --help" the second word is the
      // value and no help is asked for. With nothing left, `i` reaches argc and the loop ends.
      if (++i >= argc) fail("option '" + std::string(a) + "' needs a value");
    } else {
      // Qt's options come with one dash or two, the value after '=' or next.
      std::string_view name = a.substr(a.starts_with("--") ? 2 : 1);
      const std::size_t eq = name.find('=');
      const bool inline_value = eq != std::string_view::npos;
      // "-style=fusion" is looked up as "style"; its value is already at hand, so the next
      // argument stays a word of its own.
      if (inline_value) name = name.substr(0, eq);
      if (Among(name, QTVALUED)) {
        // The order of the test matters: `i` moves on only when the value is not inline.
        // "-platform offscreen" skips "offscreen", while "-platform=offscreen" skips nothing.
        if (!inline_value && ++i >= argc) fail("option '" + std::string(a) + "' needs a value");
      } else if (!Among(name, QTFLAGS) || inline_value) {
        fail("unknown option '" + std::string(a) + "'");
      }
    }
  }
  // Tested after the loop because --control may follow --headless. Asking for help or the version
  // excuses the missing option.
  if (c.error.empty() && c.headless && !c.control && !c.help && !c.version)
    fail("--headless needs --control: without it there is nothing to serve");
  return c;
}

// The text is written by hand, apart from the parser: an option added to Parsecommandline has to
// be added here too. fputs does no formatting, so a percent sign would need no doubling.
void Programusage(std::FILE* out) {
  std::fputs(
      "Usage: glyphsafe [FILE...] [--control [--pipe=NAME] [--control-file=PATH]]\n"
      "       glyphsafe --headless --control [--pipe=NAME] [--control-file=PATH]\n"
      "Keeps files on paper: encodes a file into pages of printed dots and decodes\n"
      "scans of such pages back into the same file.\n"
      "\n"
      "Opens the Glyphsafe window. Scans named here are decoded, any other file is\n"
      "encoded and printed, one after another. Scans are BMP (.bmp), PNG (.png),\n"
      "TIFF (.tif, .tiff; every page), JPEG (.jpg, .jpeg), PNM (.pnm, .pbm, .pgm,\n"
      ".ppm; P1 to P6) and PDF (.pdf; every page).\n"
      "\n"
      "  --control            also serve the JSON control interface on a Unix socket\n"
      "  --pipe=NAME          the socket's name (default=GlyphsafeControl), in\n"
      "                       $XDG_RUNTIME_DIR, else in /tmp/glyphsafe-UID/\n"
      "  --control-file=PATH  where to write the discovery file that names the socket\n"
      "                       (default=Glyphsafe-control.json beside the socket)\n"
      "  --headless           run without a window (no display needed); needs --control\n"
      "  -h, --help           show this help\n"
      "      --version        print the version\n"
      "\n"
      "Environment:\n"
      "  XDG_CONFIG_HOME      settings in $XDG_CONFIG_HOME/glyphsafe/glyphsafe.ini\n"
      "                       (default=~/.config/glyphsafe/glyphsafe.ini)\n"
      "  XDG_RUNTIME_DIR      the folder of the control socket and discovery file\n"
      "  GSCTL_DEBUG          when set, the control interface keeps a debug log\n"
      "                       beside the discovery file\n"
      "  SANE_CONFIG_DIR      where SANE finds its backends (scanners)\n"
      "  SANE_DEFAULT_DEVICE  the scanner used when none was chosen\n"
      "  GLYPHSAFE_SANE_LIBRARY  the SANE library to load (default=libsane.so.1)\n"
      "  GLYPHSAFE_SANE_OPTIONS  SANE options set on the scanner before each scan,\n"
      "                       NAME=VALUE separated by semicolons\n"
      "  GLYPHSAFE_THREADS    worker threads for decoding (default=one a core)\n"
      "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM  where the window is shown\n"
      "  LANG, LC_ALL, LC_MESSAGES, LANGUAGE  the window's language\n"
      "\n"
      "Exit status: 0 ok, 1 failed, 2 usage error.\n",
      out);
}

}  // namespace gs
