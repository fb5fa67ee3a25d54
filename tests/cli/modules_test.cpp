// The parts loaded when a job needs them: a plain file goes on paper and back
// with none of them to be found, and a job that needs a missing one says
// which module and what for, without a crash and without losing the file.

#include <gtest/gtest.h>

#include "clishell.h"

namespace gs {
namespace {

using test::Shell;

constexpr const char* NONE = "=/nonexistent/module.so ";

// Only the file's digest needs the cryptography's module.
TEST(Modules, plainFileRoundTrip_loadsNoneButTheDigests) {
  test::Tempdir dir;
  const std::string none = std::string("GLYPHSAFE_FOLDERMODULE") + NONE + "GLYPHSAFE_SCANMODULE" + NONE;
  const auto r = Shell(dir, "head -c 3000 /dev/urandom >data.bin && " + none + "$CLI encode data.bin --ppi 300 -o p.bmp && " +
                                "GLYPHSAFE_CRYPTOMODULE" + NONE + none + "$CLI decode p.bmp -o back/ && cmp data.bin back/data.bin");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The modules' libraries are not the program's own: it starts without them.
TEST(Modules, programLinksNoneOfTheirLibraries) {
  test::Tempdir dir;
  const auto r = Shell(dir, "readelf -d \"$CLI\" | grep NEEDED");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  for (const char* library : {"libcrypto", "libarchive", "libxml2", "libpoppler", "libtiff", "libjpeg", "libspng"})
    EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
  // Nor does it load them before a job asks.
  const auto loaded = Shell(dir, "LD_DEBUG=files \"$CLI\" --help 2>&1 >/dev/null | grep 'file=' || true");
  EXPECT_EQ(loaded.out.find("libglyphsafe-"), std::string::npos) << loaded.out;
}

TEST(Modules, jobWithoutItsModule_saysWhichAndWhatFor) {
  const struct {
    const char* env;
    const char* job;  // after the pages of docs/ and the encrypted pages of data.bin are made
    int status;
    const char* said;  // on standard error or output
    const char* kept;  // a file that must exist afterwards, or ""
  } cases[] = {
      {"GLYPHSAFE_FOLDERMODULE", "$CLI encode docs --ppi 300 -o again/", 1,
       "docs: folders cannot be packed: libglyphsafe-folders.so not found beside the program", ""},
      {"GLYPHSAFE_FOLDERMODULE", "$CLI decode folder.bmp -o back/", 0,
       "docs.tar is kept as it is, not unpacked: libglyphsafe-folders.so not found beside the program", "back/docs.tar"},
      {"GLYPHSAFE_CRYPTOMODULE", "$CLI encode data.bin --ppi 300 -o again.bmp", 1,
       "Unable to encode: libglyphsafe-crypto.so not found beside the program", ""},
      {"GLYPHSAFE_CRYPTOMODULE", "$CLI decode secret*.bmp --password-file pw -o back/", 1,
       "not saved: Unable to decrypt: libglyphsafe-crypto.so not found beside the program", ""},
  };
  test::Tempdir dir;
  ASSERT_EQ(Shell(dir, "mkdir docs && echo hello >docs/a.txt && echo word >pw && head -c 2000 /dev/urandom >data.bin && "
                       "$CLI encode docs --ppi 300 -o folder.bmp && "
                       "$CLI encode data.bin --ppi 300 --encrypt --password-file pw -o secret.bmp")
                .status,
            0);
  for (const auto& c : cases) {
    const auto r = Shell(dir, std::string("rm -rf back again*; ") + c.env + NONE + c.job);
    EXPECT_EQ(r.status, c.status) << c.job << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.job << "\n" << r.out << r.err;
    if (c.kept[0] != '\0') {
      EXPECT_TRUE(std::filesystem::exists(dir.Path() / c.kept)) << c.job;
    }
  }
  // With the modules, the same pages give the folder and the file back.
  const auto r = Shell(dir, "rm -rf back && $CLI decode folder.bmp -o back/ && cat back/docs/a.txt && "
                            "$CLI decode secret*.bmp --password-file pw -o back/ >/dev/null && cmp data.bin back/data.bin");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("hello"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace gs
