#pragma once
// What the command-line front end needs from a terminal: passwords asked
// without echo, passwords read from a file, and a progress bar on stderr.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "base/wipe.h"

namespace gs::cli {

/// How much a command says on stderr: -q errors only, -v the details too.
enum class Verbosity { quiet, normal, verbose };

/// A password buffer (32 characters and a terminator) wiped when it goes.
struct t_secret {
  std::array<char, PASSWORD_CHARS + 1> text{};
  t_secret() = default;
  t_secret(const t_secret&) = delete;
  t_secret& operator=(const t_secret&) = delete;
  ~t_secret() { Wipe(text); }
};

/// Asks for a password on the terminal without echo, prompts on stderr.
/// With `confirm` it asks twice and repeats (up to three times) while the two
/// entries differ, saying "Different passwords. Please try again:". A
/// password longer than `out.size() - 1` characters is refused and asked
/// again. Writes the zero-terminated password into `out`. Returns 0, or -1
/// when standard input is not a terminal (with a message on stderr), on end of
/// input, or after three failed tries; `out` is wiped then.
int Askpassword(bool confirm, std::span<char> out);

/// Reads a password from the first line of the file at `path` (without its
/// line break) into `out`, zero-terminated. Returns 0, or -1 with `error` set
/// when the file cannot be read or the line is longer than
/// `out.size() - 1` characters.
int Readpasswordfile(const std::string& path, std::span<char> out, std::string& error);

/// `text` with every control character (escape sequences and UTF-8 encoded C1
/// controls included) shown as '?', so that text read from paper or a file
/// name cannot drive the terminal nor break a one-name-a-line listing.
std::string Printable(std::string_view text);

/// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class Progressbar {
 public:
  Progressbar();
  ~Progressbar();
  Progressbar(const Progressbar&) = delete;
  Progressbar& operator=(const Progressbar&) = delete;

  /// Shows `text` with `percent` (0..100; below 0 means no percentage).
  /// Redraws only when something changed.
  void Show(const char* text, int percent);
  /// Clears the line, so that other output starts on an empty line.
  void Clear();
  /// True when the bar is drawn at all.
  bool Active() const { return active_; }
  /// Draws nothing from now on (for -q).
  void Silence() {
    Clear();
    active_ = false;
  }

 private:
  bool active_;
  bool drawn_ = false;
  std::string lasttext_;
  int lastpercent_ = -2;
};

}  // namespace gs::cli
