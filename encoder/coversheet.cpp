/*
 * Composes the text of the sheet that tells a finder of the paper what it holds and how to get the
 * file back. Coversheet appends one section after another to a single string, taking its facts
 * from the print data and the recovery plan in it, so both must be filled in before the call.
 * Wraptext then breaks the whole at the end, so the sections put line ends only where a paragraph
 * or entry stops.
 */
#include "encoder/coversheet.h"

#include <time.h>

#include <cctype>
#include <cstdio>

#include "base/filetime.h"
#include "codec/erasure.h"
#include "codec/recoveryheader.h"
#include "codec/sha256.h"

namespace gs {
namespace {

// gmtime_r returns null when the year can't be represented, and the sheet then says "unknown".
std::string Utctext(std::time_t t, bool seconds) {
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return "unknown";
  char text[64];
  std::strftime(text, sizeof text, seconds ? "%Y-%m-%d %H:%M:%S UTC" : "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

// The result is cut at 511 characters. The arguments go to a C function with variable arguments,
// so strings must be passed as c_str().
std::string Printf(const char* fmt, auto... args) {
  char text[512];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

}  // namespace

std::vector<std::string> Coversheet(const t_printdata& pd) {
  const t_recoveryplan& plan = pd.recovery;
  const std::string name = plan.dataname;
  const int k = plan.k;
  const bool encrypted = pd.encryption != 0;
  const std::string digest = Sha256text(pd.digest).data();
  std::string text;
  text += "GLYPHSAFE PAPER BACKUP\n======================\n\n";
  // The sheet holds the time it was made, to the minute, so the same file gives a different text
  // later on.
  text += Printf("This is a computer file kept on paper as printed dots, made by Glyphsafe version %d.%02d on %s. ",
                 GS_VERSION_MAJOR, GS_VERSION_MINOR, Utctext(std::time(nullptr), false).c_str());
  text += "The sheets after this one carry the file; a scanner, and this program or the description named below, "
          "give it back byte for byte.\n\n";
  text += "THE FILE\n";
  text += "  Name:        " + name + "\n";
  text += Printf("  Size:        %u bytes\n", plan.dataorigsize);
  text += "  Modified:    " + Utctext(Filetimetounix(pd.modified).tv_sec, true) + "\n";
  text += "  SHA-256:     " + digest + "\n";
  // For an encrypted file the digest can't be compared with the restored file, which is why step 3
  // below leaves out the sha256sum hint in that case.
  text += encrypted ? "               (of the encrypted data stream: it gives nothing of the file away)\n"
                    : "               (of the file as restored)\n";
  text += Printf("  Compressed:  %s\n", pd.compression != 0 ? "yes, bzip2" : "no");
  text += Printf("  Encrypted:   %s\n\n",
                 encrypted ? "yes, AES-192-CBC, the key from the password by PBKDF2-HMAC-SHA-1" : "no");
  text += "THE PAGES\n";
  text += Printf("  %d data page%s, \"%s\" page 1 to %d, follow this sheet in that order.", k, k == 1 ? "" : "s",
                 name.c_str(), k);
  if (plan.m > 0) {
    const int stripes = Erasurestripes(plan.k, plan.m);
    text += Printf(" Then come %d recovery page%s, \"%s\" page 1 to %d. ", plan.pages, plan.pages == 1 ? "" : "s",
                   Companionname(name).c_str(), plan.pages);
    // With one stripe any plan.m pages may be missing. With more, each stripe makes up only for
    // its own losses, so the text gives a share per stripe, rounding the pages up: 250 data pages,
    // m = 50 and 2 stripes give about 25 in every 125.
    text += stripes == 1 ? Printf("With them any %d of the %d data pages may be lost or unreadable.\n", plan.m, k)
                         : Printf("With them %d of the %d data pages may be lost or unreadable, about %d in every %d.\n",
                                  plan.m, k, plan.m / stripes, (k + stripes - 1) / stripes);
  } else {
    text += " There are no recovery pages: every data page is needed.\n";
  }
  text += "  Every page names its file and its number in its own blocks; the scans may come in any order.\n\n";
  text += "SETTINGS\n";
  // A negative count stands for the automatic choice; its rule is written out here as text and has
  // to match the code that applies it.
  const std::string recovery = pd.recoverypages < 0
                                   ? std::string("recovery pages 1 per 10 data pages from 3 pages on")
                                   : Printf("recovery pages %d per 10 data pages", pd.recoverypages);
  text += Printf("  Dot raster %d dots per inch, dot size %d %%, 1 recovery block per %d data blocks, compression %d, "
                 "%s, made for %d pixels per inch.\n\n",
                 pd.pageinput.dpi, pd.pageinput.dotpercent, pd.redundancy, pd.compression, recovery.c_str(), pd.ppix);
  text += "HOW TO RESTORE IT\n";
  // The advice follows the raster: 200 dots per inch asks for a scan at 400 or more.
  text += Printf("  1. Scan every sheet after this one at %d dots per inch or more (at least twice the dot raster), "
                 "in grey, into image files (PNG, TIFF, BMP, JPEG, PNM or PDF).\n",
                 2 * pd.pageinput.dpi);
  text += "  2. Run, with all the scans of the file and of its recovery pages, in any order:\n";
  text += "       glyphsafe-cli decode scan*.png -o restored/\n";
  if (encrypted) text += "     It asks for the password.\n";
  text += "  3. restored/" + name + " is the file" +
          (encrypted ? std::string(".\n\n") : "; \"sha256sum restored/" + name + "\" prints the SHA-256 above.\n\n");
  text += "THE FORMAT\n";
  text += "  The page format and the recovery pages are described in full, enough to write a reader without this "
          "program, in docs/format.md of the Glyphsafe sources; \"glyphsafe-cli encode FILE --pdf OUT.pdf "
          "--print-format\" appends that description to the pages.\n";
  return Wraptext(text);
}

std::vector<std::string> Wraptext(std::string_view text, std::size_t columns) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= gives an empty text one empty line, and a text that ends in a line end a last empty
  // line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // Each tab or return becomes one space, so that the length of the line is also its width.
    for (char& c : line)
      if (c == '\t' || c == '\r') c = ' ';
    // A broken line goes on under its own start, or under the text after
    // a list number ("1. ").
    std::size_t indent = line.find_first_not_of(' ');
    // A blank line has no indent, and one deeper than half the width is dropped, as it would leave
    // too little room for the text.
    if (indent == std::string::npos || indent > columns / 2) indent = 0;
    // "  1. Scan" has indent 2, so its continuation lines start at column 5, under the "S".
    if (line.size() > indent + 2 && std::isdigit(static_cast<unsigned char>(line[indent])) && line[indent + 1] == '.')
      indent += 3;
    while (line.size() > columns) {
      // The search starts at index `columns` itself, so a line may fill the width exactly with the
      // space just behind it.
      std::size_t cut = line.rfind(' ', columns);
      // A space within the indent is no place to break, as that would put out a blank line and get
      // no further. A word too long for the line is cut at the width instead.
      if (cut == std::string::npos || cut <= indent) cut = columns;
      lines.push_back(line.substr(0, cut));
      // The space at the break is dropped. With 10 columns "  alpha beta gamma" gives "  alpha", "
      // beta" and "  gamma"; the indent put back each time counts towards the next width check.
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
      line.insert(0, std::string(indent, ' '));
    }
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace gs
