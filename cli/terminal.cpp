/*
 * Handles password entry, password files and the progress line of the command-line front end.
 * Askpassword keeps a Noecho alive while Readline collects entries; a signal in that time reaches
 * Restoreandraise, which relies on the same savedmode and modesaved as the destructor. Those two
 * are globals, so only one Noecho may live at a time. Progressbar passes its labels through
 * Printable before drawing them.
 */
#include "cli/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/uniquefd.h"
#include "codec/crypto.h"

namespace gs::cli {
namespace {

// The terminal mode to put back if a signal ends the program during a prompt.
struct termios savedmode;
// Set only once savedmode is filled, so the handler cannot apply a mode that was never read.
volatile sig_atomic_t modesaved = 0;

// Puts the terminal back, then raises the signal again under its default action, so the parent
// process sees a death by that signal and not a normal exit.
extern "C" void Restoreandraise(int sig) {
  if (modesaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedmode);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Echo off for the life of the object; restored on every way out.
class Noecho {
 public:
  Noecho() {
    if (tcgetattr(STDIN_FILENO, &savedmode) != 0) return;
    modesaved = 1;
    // The handlers go in before echo is switched off; the other order would leave a moment in
    // which Ctrl-C ends the program with echo still off.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction sa {};
      sa.sa_handler = Restoreandraise;
      sigaction(sig, &sa, &old_[Index(sig)]);
    }
    struct termios quiet = savedmode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The newline is still echoed, so the next prompt starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~Noecho() {
    // The flag is clear when the constructor could not read the mode; no handlers were installed
    // then, so there is nothing to undo.
    if (!modesaved) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedmode);
    modesaved = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &old_[Index(sig)], nullptr);
  }
  Noecho(const Noecho&) = delete;
  Noecho& operator=(const Noecho&) = delete;

 private:
  static int Index(int sig) { return sig == SIGINT ? 0 : sig == SIGTERM ? 1 : sig == SIGHUP ? 2 : 3; }
  struct sigaction old_[4]{};
};

// Reads one line from stdin without stdio buffering; 1 when a line (or text
// before end of input) was read, 0 at end of input, -1 when it does not fit.
int Readline(std::span<char> out) {
  std::size_t n = 0;
  bool toolong = false;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // End of input counts as an entry if any text came before it.
      if (n == 0 && !toolong) return 0;
      break;
    }
    if (c == '\n') break;
    // Keeps room for the terminator. The rest of an overlong line is read and dropped, or it would
    // be taken as the answer to the next prompt.
    if (n + 1 < out.size()) {
      out[n++] = c;
    } else {
      toolong = true;
    }
  }
  if (n > 0 && out[n - 1] == '\r') n--;
  out[n] = '\0';
  return toolong ? -1 : 1;
}

}  // namespace

int Askpassword(bool confirm, std::span<char> out) {
  if (out.empty()) return -1;
  out[0] = '\0';
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr,
                 "glyphsafe-cli: cannot ask for the password: standard input is not a terminal "
                 "(use --password-file FILE)\n");
    return -1;
  }
  Noecho noecho;
  std::vector<char> again(out.size());
  const char* prompt = confirm ? "Data will be encrypted. Please enter password:" : "Please enter password:";
  for (int attempt = 0; attempt < 3; attempt++) {
    std::fprintf(stderr, "%s ", prompt);
    std::fflush(stderr);
    const int first = Readline(out);
    if (first == 0) break;
    // An overlong entry uses up one of the three attempts.
    if (first < 0) {
      std::fprintf(stderr, "The password is longer than %zu characters.\n", out.size() - 1);
      continue;
    }
    if (!confirm) return 0;
    std::fprintf(stderr, "Confirm password: ");
    std::fflush(stderr);
    const int second = Readline(again);
    if (second == 0) break;
    // An overlong confirmation (-1) is treated like one that differs.
    if (second > 0 && std::strcmp(out.data(), again.data()) == 0) {
      Wipe(again);
      return 0;
    }
    prompt = "Different passwords. Please try again:";
  }
  // Reached on end of input or after the third attempt; both buffers may still hold typed text.
  Wipe(again);
  Wipe(out);
  return -1;
}

int Readpasswordfile(const std::string& path, std::span<char> out, std::string& error) {
  if (out.empty()) return -1;
  out[0] = '\0';
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, which the regular-file test
  // then rejects.
  Uniquefd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "cannot read the password file " + path;
    return -1;
  }
  // Only the first line counts; a little more than the longest password is read.
  std::vector<char> text(out.size() + 2, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Wipe(text);
      error = "cannot read the password file " + path;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::size_t len = 0;
  while (len < got && text[len] != '\n') len++;
  // The line is complete if a line break was found or the file ended before the buffer was full.
  // With a 33-byte `out` the buffer takes 35 bytes, enough for 32 characters, CR LF and one spare.
  const bool wholeline = len < got || got < text.size();
  if (len > 0 && text[len - 1] == '\r') len--;
  // A complete line can still be too long: 33 characters and a terminator need 34 bytes, one more
  // than a 33-byte `out` has.
  if (!wholeline || len + 1 > out.size()) {
    Wipe(text);
    error = "the password in " + path + " is longer than " + std::to_string(out.size() - 1) + " characters";
    return -1;
  }
  std::memcpy(out.data(), text.data(), len);
  out[len] = '\0';
  Wipe(text);
  return 0;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); i++) {
    const auto u = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F in UTF-8: C1 controls, CSI among them, which some
    // terminals obey as readily as ESC [.
    const bool c1 = u == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    // Skips the second byte, so the pair gives a single '?': C2 9B is replaced, while C2 A0 passes
    // unchanged.
    if (c1) i++;
    out += u < 0x20 || u == 0x7F || c1 ? '?' : text[i];
  }
  return out;
}

Progressbar::Progressbar() : active_(isatty(STDERR_FILENO) != 0) {}

Progressbar::~Progressbar() { Clear(); }

void Progressbar::Show(const char* text, int percent) {
  if (!active_ || text == nullptr) return;
  if (percent == lastpercent_ && lasttext_ == text) return;
  lasttext_ = text;
  lastpercent_ = percent;
  constexpr int WIDTH = 30;
  char bar[WIDTH + 1];
  const int p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  // Rounds down, so the bar is full only at 100: 50 percent fills 15 cells and 99 percent fills
  // 29.
  const int filled = p * WIDTH / 100;
  for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '.';
  bar[WIDTH] = '\0';
  if (percent >= 0) {
    std::fprintf(stderr, "\r\033[K[%s] %3d%% %.60s", bar, p, Printable(text).c_str());
  } else {
    std::fprintf(stderr, "\r\033[K%.80s", Printable(text).c_str());
  }
  std::fflush(stderr);
  drawn_ = true;
}

void Progressbar::Clear() {
  if (!active_ || !drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
  // Forgets what was last shown, so that a Show with the same label and percentage draws again.
  lasttext_.clear();
  lastpercent_ = -2;
}

}  // namespace gs::cli
