// Folders kept on paper as one archive: a tree with nested folders, links,
// times and modes comes back as it was, and a hostile archive made here is
// refused entry by entry, never writing outside its new folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "clishell.h"

namespace gs {
namespace {

namespace fs = std::filesystem;
using test::Filetext;
using test::Names;
using test::Shell;

// These tests run the command line program in a shell inside a temporary folder, turning folders
// into pages and pages back into folders. The first builds a real tree, decodes its pages and lets
// diff and stat compare the two trees. The second has Python write an archive entry by entry, then
// checks every refusal on standard error and what did and did not land on disk. Shell puts each
// script between single quotes, so a script here must not contain one.
TEST(Folders, treeComesBackWithLinksTimesAndModes) {
  test::Tempdir dir;
  // The random bytes do not compress, which is what makes the archive fill two pages. The touch
  // comes last because creating an entry in a folder renews that folder's own modification time.
  ASSERT_EQ(Shell(dir, "mkdir -p docs/sub/deeper docs/empty && echo hello >docs/a.txt && "
                       "head -c 100000 /dev/urandom >docs/sub/deeper/noise.bin && ln -s ../a.txt docs/sub/link && "
                       "chmod 640 docs/a.txt && chmod 711 docs/sub && mkfifo docs/fifo && "
                       "touch -d 2020-02-03T04:05:06 docs/a.txt docs/sub docs")
                .status,
            0);
  const auto enc = Shell(dir, "$CLI encode docs --ppi 300 -o pages/");
  ASSERT_EQ(enc.status, 0) << enc.err;
  // A FIFO is reported but does not fail the job: the exit status above is still 0.
  EXPECT_NE(enc.err.find("docs/fifo: left out"), std::string::npos) << enc.err;
  // The second run's output is dropped, so dec.out holds the first run's messages alone, while the
  // && makes the status cover both.
  const auto dec = Shell(dir, "$CLI decode pages/*.bmp -o back/ && $CLI decode pages/*.bmp -o back/ >/dev/null");
  ASSERT_EQ(dec.status, 0) << dec.err;
  EXPECT_NE(dec.out.find("[docs.tar, page 2 of 2] saved as back/docs/"), std::string::npos) << dec.out;
  // The second decode makes a folder of its own beside the first.
  EXPECT_EQ(Names(dir.Path() / "back"), (std::vector<std::string>{"docs", "docs (1)"}));
  // The FIFO was never packed, so it has to go before diff; removing it changes the time of docs,
  // which is therefore set again. diff compares content and link targets, stat the mode, the time
  // in seconds and the type.
  const auto same = Shell(dir,
                          "rm docs/fifo; touch -d 2020-02-03T04:05:06 docs; diff -r --no-dereference docs back/docs && "
                          "for f in . a.txt sub sub/link sub/deeper/noise.bin empty; do "
                          "[ \"$(stat -c %a.%Y.%F docs/$f)\" = \"$(stat -c %a.%Y.%F back/docs/$f)\" ] || echo $f; done");
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  // A mismatch in stat only prints the entry's name and leaves the status at 0, so the output has
  // to be checked too.
  EXPECT_EQ(same.out, "");
  // --keep-archive saves the archive itself; a .tar file encoded stays a file.
  const auto keep = Shell(dir, "$CLI decode pages/*.bmp --keep-archive -o kept/ >/dev/null && "
                               "tar tf kept/docs.tar 2>/dev/null | sort | head -3 && "
                               "$CLI encode kept/docs.tar -o tar.bmp >/dev/null && $CLI decode tar.bmp -o plain/ >/dev/null && "
                               "cmp kept/docs.tar plain/docs.tar && echo same");
  EXPECT_EQ(keep.out, "docs/\ndocs/a.txt\ndocs/empty/\n") << keep.err;
}

// Every entry of this archive but two tries to reach past its folder or to
// make what a folder of restored files must not hold.
TEST(Folders, hostileArchiveIsRefusedEntryByEntry) {
  test::Tempdir dir;
  // Handed to make.py as the base of the absolute entry, and also where the link evil/up points
  // once unpacked in got/evil. Nothing here creates it, so finding it later means an entry
  // escaped.
  const std::string outside = dir.File("outside");
  const std::string script = R"PY(
import io, sys, tarfile
mark = {"SCHILY.xattr.user.glyphsafe.folder": "1"}
t = tarfile.open("evil.tar", "w", format=tarfile.PAX_FORMAT)
def add(name, kind=tarfile.REGTYPE, data=b"", link="", pax=None):
    i = tarfile.TarInfo(name); i.type = kind; i.linkname = link; i.size = len(data); i.mode = 0o644
    if pax: i.pax_headers = pax
    t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)
add("evil", tarfile.DIRTYPE, pax=mark)
add("evil/ok.txt", data=b"first\n")
add(sys.argv[1] + "/absolute.txt", data=b"x")
add("evil/../dotdot.txt", data=b"x")
add("other/beside.txt", data=b"x")
add("evil/up", tarfile.SYMTYPE, link="../../outside")
add("evil/abs", tarfile.SYMTYPE, link="/etc/passwd")
add("evil/sub", tarfile.DIRTYPE)
add("evil/inlink", tarfile.SYMTYPE, link="sub")
add("evil/inlink/through.txt", data=b"x")
add("evil/dev", tarfile.CHRTYPE)
add("evil/fifo", tarfile.FIFOTYPE)
add("evil/hard", tarfile.LNKTYPE, link="evil/ok.txt")
add("evil/ok.txt", data=b"second\n")
t.close()
)PY";
  test::Putfile(dir.File("make.py"), script);
  ASSERT_EQ(Shell(dir, "python3 make.py " + outside + " && $CLI encode evil.tar -o evil.bmp").status, 0);
  const auto r = Shell(dir, "$CLI decode evil.bmp -o got/");
  // Refused entries make the exit status 1 even though the others were unpacked.
  EXPECT_EQ(r.status, 1) << r.err;
  struct t_refusal {
    const char* entry;
    const char* reason;
  };
  // The first pattern has no opening quote because the path before it changes with the temporary
  // folder.
  const t_refusal refusals[] = {
      {"/absolute.txt'", "an absolute name"},
      {"'evil/../dotdot.txt'", "a name with '..'"},
      {"'other/beside.txt'", "a name outside the folder evil"},
      {"'evil/up'", "a link leading outside the folder"},
      {"'evil/abs'", "a link leading outside the folder"},
      {"'evil/inlink/through.txt'", ""},  // libarchive's own words: through a link
      {"'evil/dev'", "a device node, FIFO or socket"},
      {"'evil/fifo'", "a device node, FIFO or socket"},
      {"'evil/hard'", "a hard link"},
      {"'evil/ok.txt'", "it would replace what is already there"},
  };
  for (const t_refusal& f : refusals) {
    // With an empty reason this still demands the entry's name followed by a colon.
    const std::string line = std::string(f.entry) + ": " + f.reason;
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  // The script adds 14 entries: 10 are refused, ok.txt, sub and inlink are unpacked, and the top
  // folder evil itself is not counted.
  EXPECT_NE(r.err.find("Unable to unpack folder got/evil: 10 entries refused, 3 unpacked"), std::string::npos)
      << r.err;
  EXPECT_EQ(Filetext(dir.File("got/evil/ok.txt")), "first\n");
  EXPECT_EQ(Names(dir.Path() / "got" / "evil"), (std::vector<std::string>{"inlink", "ok.txt", "sub"}));
  // through.txt would have landed here, by way of inlink.
  EXPECT_TRUE(Names(dir.Path() / "got" / "evil" / "sub").empty());
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(dir.File("got/dotdot.txt")));
  EXPECT_FALSE(fs::exists(dir.File("dotdot.txt")));
  EXPECT_FALSE(fs::exists(dir.File("got/other")));
}

}  // namespace
}  // namespace gs
