// Saving a complete slot: password test and decryption, decompression, the
// output path, the stored time and read-only state, and what each failure
// leaves in the slot.

#include "fileproc/saverestored.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/crc16.h"
#include "clirun.h"
#include "common/child.h"
#include "common/smalltmpfs.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

namespace fs = std::filesystem;

// Calls Saverestoredfile directly on slots built from known content, without page images or the
// command line. Fillslot turns content into a stream (compress, pad, checksum, encrypt), cuts it
// into pages and files them; the save then undoes those steps and the result is read back from
// disk. Tests steer it through shared globals: the automatic path and password, the autosave flag
// and the shell hooks, which must be set before the step that saves. The outcome shows in the
// return value, the last status message and the slot, which is freed by a successful save and
// stays busy after a failed one.
constexpr const char* PASSWORD = "glyphsafe-test";

// Rounds the length up to a multiple of 16 with zero bytes, as AES-CBC without padding needs whole
// blocks: 1 becomes 16, 90 becomes 96, and 16 or 0 stay as they are.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> v) {
  v.resize((v.size() + 15) / 16 * 16, 0);
  return v;
}

std::vector<std::uint8_t> Bzip2(const std::vector<std::uint8_t>& in) {
  // bzip2 asks for room of one percent over the input plus 600 bytes to be sure the result fits,
  // even for data that does not shrink.
  std::vector<std::uint8_t> out(in.size() + in.size() / 100 + 700);
  // On entry len is the room in the buffer, on return the bytes used; the resize below depends on
  // the second meaning.
  unsigned int len = static_cast<unsigned int>(out.size());
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                                          const_cast<char*>(reinterpret_cast<const char*>(in.data())),
                                          static_cast<unsigned int>(in.size()), 9, 0, 0);
  EXPECT_EQ(rc, BZ_OK);
  out.resize(len);
  return out;
}

// Encrypts with OpenSSL directly (PBKDF2-HMAC-SHA1, AES-192-CBC, no padding),
// independently of the encoder's routine; salt and vector go into the name area.
std::vector<std::uint8_t> Encrypt(const std::vector<std::uint8_t>& plain, const char* pw, t_superblock& sb) {
  // Bytes 32 to 47 of the name area become the salt and 48 to 63 the initial vector, so only the
  // first 32 bytes remain for the file name. Fixed values keep the runs repeatable.
  for (int i = 0; i < 32; i++) sb.name[32 + i] = static_cast<std::uint8_t>(i * 7 + 1);
  unsigned char key[24];
  // 24 bytes of key are what AES-192 takes. The salt must already be in sb.name, since the key is
  // derived from it.
  EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1(pw, static_cast<int>(std::strlen(pw)), sb.name + 32, 16, 524288, 24, key), 1);
  std::vector<std::uint8_t> out(plain.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, m = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_192_cbc(), nullptr, key, sb.name + 48), 1);
  // With padding left on, the final call would add a block of 16 bytes past the end of out, which
  // is only as long as the input.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())), 1);
  // With padding off, this call adds no bytes and fails if the input was not a multiple of 16, so
  // callers pass the stream through Padded first.
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &m), 1);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// A size of 0 selects the compressible text instead of random bytes. In attributes only bit 0,
// read-only, is checked.
struct t_restorecase {
  const char* what;
  std::size_t size;
  bool compressed;
  bool encrypted;
  int attributes;
};

// Gives the tests slots ready for saving and a temporary folder to save into. Fillslot derives
// sizes, mode and checksum from the content; tests that need a wrong or missing value build the
// superblock themselves and call Filepage.
class Saverestoredtest : public Slotstest {
 protected:
  // Files every block of a file made from `content` into a new slot, with the
  // superblock fields of `sb` (name, time, attributes); returns the slot.
  int Fillslot(const std::vector<std::uint8_t>& content, bool compressed, bool encrypted, t_superblock sb,
               const char* pw = PASSWORD) {
    std::vector<std::uint8_t> stream = Padded(compressed ? Bzip2(content) : content);
    // The checksum is taken after padding and before encryption, so it covers the zero fill and
    // describes the decrypted stream.
    sb.filecrc = Crc16(stream);
    // Encrypt also writes salt and vector into sb, so it must run before a page is filed. sb is a
    // copy, and the caller's superblock stays unchanged.
    if (encrypted) stream = Encrypt(stream, pw, sb);
    sb.datasize = static_cast<std::uint32_t>(stream.size());
    // The original size is what lets the save drop the padding again: 90 bytes uncompressed give a
    // datasize of 96 and an origsize of 90.
    sb.origsize = static_cast<std::uint32_t>(content.size());
    sb.mode = (compressed ? MODE_COMPRESSED : 0) | (encrypted ? MODE_ENCRYPTED : 0);
    const std::uint32_t pagesize = 1000 * 90;
    // Division rounded up: 200000 bytes give (200000 + 89999) / 90000 = 3 pages, the last one
    // partly filled.
    const int npages = static_cast<int>((stream.size() + pagesize - 1) / pagesize);
    int slot = -1;
    // Page numbers start at 1. The slot of the last page is returned, which is the slot of the
    // whole file because all pages share one label.
    for (int page = 1; page <= npages; page++) {
      sb.page = static_cast<std::uint16_t>(page);
      sb.pagesize = pagesize;
      sb.ngroup = 5;
      slot = Filepage(sb, Pageblocks(stream, pagesize, 5, page));
    }
    // An empty stream makes the loop run zero times; one page without blocks is filed instead, so
    // that the label still reaches Filepage.
    if (npages == 0) slot = Filepage(sb, {});
    return slot;
  }
  int Fillslot(const std::vector<std::uint8_t>& content, bool compressed, bool encrypted,
               const char* name = "restored.bin") {
    // The zeros are placeholders for sizes and page size, which the other overload fills in from
    // the content.
    return Fillslot(content, compressed, encrypted, Superblock(name, 0, 0, 0));
  }
  void Saveinto(const fs::path& dir) {
    // The slash at the end marks the path as a folder, to which the save adds the name from the
    // label. The folder is not created here.
    Copytext(gs_auto_outfile, sizeof gs_auto_outfile, (dir.string() + "/").c_str());
  }

  Tempdir dir_;
};

TEST_F(Saverestoredtest, restoresContentTimeAndReadOnlyState) {
  std::string text;
  for (int i = 0; i < 400; i++) text += "line " + std::to_string(i) + " of a compressible text\n";
  const std::vector<std::uint8_t> textbytes(text.begin(), text.end());
  // The attribute values mix read-only with another bit: 0x21 is 0x20 plus bit 0, and 0x01 shows
  // that bit 0 alone is enough.
  const t_restorecase cases[] = {
      {"1 byte", 1, false, false, 0x20},
      {"16 bytes", 16, false, false, 0x20},
      {"90 bytes, read-only", 90, false, false, 0x21},
      {"200000 bytes", 200000, false, false, 0x20},
      {"compressible text", 0, true, false, 0x21},
      {"encrypted", 5000, false, true, 0x20},
      {"encrypted and compressed", 0, true, true, 0x01},
  };
  // With the password set in advance, the encrypted cases can be saved without a password hook.
  gs_auto_pw_set = 1;
  Copytext(gs_auto_pw, sizeof gs_auto_pw, PASSWORD);
  for (const t_restorecase& c : cases) {
    const auto content = c.size != 0 ? Randombytes(c.size, static_cast<unsigned>(c.size)) : textbytes;
    t_superblock sb = Superblock("out.dat", 0, 0, 0);
    sb.modified = 133500000012345670ULL;  // 2024-01-17 21:20:01.234567 UTC
    sb.attributes = c.attributes;
    Saveinto(dir_.Path());
    const int slot = Fillslot(content, c.compressed, c.encrypted, sb);
    ASSERT_GE(slot, 0) << c.what;
    ASSERT_EQ(Saverestoredfile(slot, 0), 0) << c.what << ": " << Laststatus();
    EXPECT_EQ(Laststatus(), "File saved") << c.what;
    // A successful save frees the slot, so the cases do not use up the table one after another.
    EXPECT_EQ(fproc[slot].busy, 0) << c.what;
    const fs::path out = dir_.Path() / "out.dat";
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);  // before reading, which may touch the access time
    // The stored time counts 100 ns steps from 1601. Less the 116444736000000000 steps up to 1970,
    // 17055264012345670 remain: 1705526401 seconds and 2345670 steps, which are 234567000 ns.
    EXPECT_EQ(st.st_mtim.tv_sec, 1705526401) << c.what;
    EXPECT_EQ(st.st_mtim.tv_nsec, 234567000) << c.what;
    EXPECT_EQ(st.st_atim.tv_sec, 1705526401) << c.what;
    // Compares two truth values, so a file that is read-only without the attribute fails just like
    // a writable one with it.
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (c.attributes & 1) != 0) << c.what;
    EXPECT_EQ(Readfile(out), content) << c.what;
    // A read-only file must be removable before the next case writes it again.
    ::chmod(out.c_str(), 0644);
    fs::remove(out);
  }
  // The last cases needed a password; no text of it may remain in the global buffer once they are
  // saved.
  EXPECT_EQ(password[0], '\0');
}

TEST_F(Saverestoredtest, wrongPasswordKeepsSlotEncrypted_rightOneThenSaves) {
  std::vector<std::string> answers = {"not-the-password", PASSWORD};
  int asked = 0;
  // Returning 0 means an answer was given, and each call hands out the next one. The hook refers
  // to locals of this test and must not be called after it ends.
  Shellhooks().askpassword = [&](bool, char* out) {
    Copytext(out, PASSWORD_CHARS + 1, answers[static_cast<std::size_t>(asked++)].c_str());
    return 0;
  };
  Saveinto(dir_.Path());
  const auto content = Randombytes(3000, 11);
  const int slot = Fillslot(content, false, true, "secret.bin");
  // Filling completes the file; autosave is off, so nothing was asked yet.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "Invalid password, please try again");
  EXPECT_EQ(fproc[slot].busy, 1);
  // The flag has to stay set, otherwise the next attempt would take the encrypted bytes for plain
  // data and never ask again.
  EXPECT_NE(fproc[slot].mode & MODE_ENCRYPTED, 0);
  // The whole buffer is compared, not just its first byte, so that no tail of the rejected
  // password stays in memory.
  EXPECT_EQ(std::memcmp(password, std::string(sizeof password, '\0').data(), sizeof password), 0);
  // Succeeds only if the failed attempt left the encrypted stream as it was; bytes decrypted with
  // the wrong key and kept would be lost.
  EXPECT_EQ(Saverestoredfile(slot, 0), 0) << Laststatus();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Readfile(dir_.Path() / "secret.bin"), content);
}

TEST_F(Saverestoredtest, decryptedSlotSavesLaterWithoutAskingAgain) {
  int asked = 0;
  Shellhooks().askpassword = [&](bool, char* out) {
    asked++;
    Copytext(out, PASSWORD_CHARS + 1, PASSWORD);
    return 0;
  };
  const auto content = Randombytes(2000, 12);
  const int slot = Fillslot(content, true, true, "later.bin");
  // The folder does not exist, so decryption and unpacking succeed and only creating the file
  // fails. This separates a failure of the output from one of the password.
  Saveinto(dir_.Path() / "missing-folder");
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "Unable to create file: No such file or directory");
  // The slot now holds the decrypted stream, so the flag must be cleared although the save failed;
  // decrypting a second time would destroy the data.
  EXPECT_EQ(fproc[slot].mode & MODE_ENCRYPTED, 0);
  Saveinto(dir_.Path());
  EXPECT_EQ(Saverestoredfile(slot, 0), 0) << Laststatus();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Readfile(dir_.Path() / "later.bin"), content);
}

TEST_F(Saverestoredtest, cancelledQuestionsLeaveTheSlotWithoutAMessage) {
  const int slot = Fillslot(Randombytes(100, 13), false, true, "c.bin");
  // A return value of 1 means the user cancelled. That is a choice and not an error, so the status
  // stays empty.
  Shellhooks().askpassword = [](bool, char*) { return 1; };
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "");
  EXPECT_NE(fproc[slot].mode & MODE_ENCRYPTED, 0);
  // This slot is not encrypted, so the save gets past the password and reaches the question for
  // the output file, cancelled in turn.
  const int plain = Fillslot(Randombytes(100, 14), false, false, "d.bin");
  Shellhooks().askoutfile = [](const char*, char*) { return 1; };
  EXPECT_EQ(Saverestoredfile(plain, 0), -1);
  EXPECT_EQ(Laststatus(), "");
  EXPECT_EQ(fproc[plain].busy, 1);
}

TEST_F(Saverestoredtest, refusesBadFreeAndIncompleteSlotsSilently) {
  const auto content = Randombytes(1000, 15);
  const t_superblock sb = Superblock("i.bin", 1008, 1800, 1000, 0, 1, 5);
  const int slot = Filepage(sb, Pageblocks(Padded(content), 1800, 5, 1, {3}, true));
  // A marker message, so that the check below can tell a silent refusal from one that writes or
  // clears the status.
  Message("before", 0);
  // -1 and 5 are bad indexes, 4 is a free slot, and the last is in use but incomplete. None of
  // them may be saved, and the incomplete one must stay open for more blocks.
  for (int s : {-1, 5, 4, slot}) EXPECT_EQ(Saverestoredfile(s, 0), -1) << s;
  EXPECT_EQ(Laststatus(), "before");
  EXPECT_EQ(fproc[slot].busy, 1);
}

TEST_F(Saverestoredtest, unknownOriginalSizeAllowsFourTimesTheStream) {
  Saveinto(dir_.Path());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> content;
    int result;
  };
  // Without an original size the room for unpacking is four times the stream. Random bytes hardly
  // change in size and fit; 100000 zeros shrink to far less than 25000 bytes, so their full length
  // does not.
  const Case cases[] = {
      {"random data fits", Randombytes(3000, 16), 0},
      {"zeros expand past four times", std::vector<std::uint8_t>(100000, 0), -1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stream = Padded(Bzip2(c.content));
    t_superblock sb = Superblock("u.bin", static_cast<std::uint32_t>(stream.size()), 90000, 0, MODE_COMPRESSED, 1, 5);
    sb.filecrc = Crc16(stream);
    const int slot = Filepage(sb, Pageblocks(stream, 90000, 5, 1));
    EXPECT_EQ(Saverestoredfile(slot, 0), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(Readfile(dir_.Path() / "u.bin"), c.content);
    } else {
      EXPECT_EQ(Laststatus(), "Unable to unpack data");
      // The 0 from the label has been replaced in the slot by the limit itself, and it stays there
      // after the failure.
      EXPECT_EQ(fproc[slot].origsize, 4 * stream.size());
      // The failed save kept the slot, so it has to be released by hand.
      Closefproc(slot);
    }
  }
}

TEST_F(Saverestoredtest, damagedCompressedStreamCannotBeUnpacked) {
  Saveinto(dir_.Path());
  std::vector<std::uint8_t> stream = Padded(Bzip2(Randombytes(5000, 17)));
  // One flipped bit in the middle is enough: bzip2 checks its data with checksums of its own and
  // refuses the block.
  stream[stream.size() / 2] ^= 0x40;
  t_superblock sb = Superblock("z.bin", static_cast<std::uint32_t>(stream.size()), 90000, 5000, MODE_COMPRESSED, 1, 5);
  sb.filecrc = Crc16(stream);  // damaged before it was encoded: the file CRC agrees
  const int slot = Filepage(sb, Pageblocks(stream, 90000, 5, 1));
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "Unable to unpack data");
  EXPECT_EQ(fproc[slot].busy, 1);
  EXPECT_FALSE(fs::exists(dir_.Path() / "z.bin"));
}

TEST_F(Saverestoredtest, encryptedStreamOfOddLengthIsRefusedBeforeAsking) {
  int asked = 0;
  // Were the question asked, its cancelling answer would end the save without a message; the
  // counter and the status text together show that the length was checked first.
  Shellhooks().askpassword = [&](bool, char*) {
    asked++;
    return 1;
  };
  const auto stream = Randombytes(1000, 22);  // not a multiple of 16
  const int slot =
      Filepage(Superblock("odd.bin", 1000, 90000, 1000, MODE_ENCRYPTED, 1, 5), Pageblocks(stream, 90000, 5, 1));
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "Encrypted data is not aligned");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(fproc[slot].busy, 1);
  // The refusal must come before anything touches the data: the stream in the slot is still the
  // same, byte for byte.
  EXPECT_EQ(Slotstream(fproc[slot], stream.size()), stream);
}

// A file size limit makes the write stop short, as a full disk would.
TEST_F(Saverestoredtest, shortWriteIsAnIOErrorAndKeepsTheSlot) {
  Saveinto(dir_.Path());
  const auto content = Randombytes(5000, 23);
  // Runs in a child because the lowered limit would apply to the rest of the test program, and a
  // process without privileges cannot raise its hard limit again.
  const int status = Runinchild([&] {
    const int slot = Fillslot(content, false, false, "short.bin");
    // By default this signal ends the process when a file grows past the limit; ignored, it lets
    // the write fail with EFBIG, which the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // 1000 lies below the 5000 bytes of content, so the write has to stop part way. The slot is
    // filled before, while no limit is set.
    limit.rlim_cur = limit.rlim_max = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Failed expectations in the child would not reach the parent's test result, so all conditions
    // are folded into the exit code.
    const bool ok = Saverestoredfile(slot, 0) == -1 && Laststatus() == "I/O error: File too large" &&
                    fproc[slot].busy == 1;
    return ok ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::is_empty(dir_.Path())) << "the cut-short file is removed";
}

TEST_F(Saverestoredtest, autosaveWritesTheFileWhenThePageCompletesIt) {
  // Must be set before the slot is filled, because the save happens while the completing page is
  // filed and not in a later call.
  autosave = 1;
  Saveinto(dir_.Path());
  const auto content = Randombytes(777, 18);
  const int slot = Fillslot(content, false, false, "auto.bin");
  EXPECT_EQ(Laststatus(), "File saved");
  // Fillslot returns the number of a slot that has already been freed; it still serves to check
  // that state.
  EXPECT_EQ(fproc[slot].busy, 0);
  EXPECT_EQ(Readfile(dir_.Path() / "auto.bin"), content);
  // Another file of that name is saved beside it, never over it.
  const auto other = Randombytes(777, 28);
  Fillslot(other, false, false, "auto.bin");
  EXPECT_EQ(Laststatus(), "File saved");
  EXPECT_EQ(std::string(outfile), (dir_.Path() / "auto (1).bin").string());
  EXPECT_EQ(Readfile(dir_.Path() / "auto.bin"), content);
  EXPECT_EQ(Readfile(dir_.Path() / "auto (1).bin"), other);
}

// The file time comes from paper as any 64-bit value; none may break the save.
TEST_F(Saverestoredtest, anyStoredFileTimeStillSavesTheFile) {
  // The edges of the range: the lowest value, one step before 1970, the largest signed value, the
  // first one that turns negative when read as signed, and the largest of all.
  const std::uint64_t times[] = {0, 116444736000000000ULL - 1, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL,
                                 0xFFFFFFFFFFFFFFFFULL};
  const auto content = Randombytes(300, 23);
  for (const std::uint64_t modified : times) {
    t_superblock sb = Superblock("timed.bin", 0, 0, 0);
    sb.modified = modified;
    Saveinto(dir_.Path());
    const int slot = Fillslot(content, false, false, sb);
    ASSERT_GE(slot, 0) << modified;
    ASSERT_EQ(Saverestoredfile(slot, 0), 0) << modified << ": " << Laststatus();
    EXPECT_EQ(Laststatus(), "File saved") << modified;
    EXPECT_EQ(Readfile(dir_.Path() / "timed.bin"), content) << modified;
  }
}

// Whatever name the paper carries, the file lands inside the chosen folder.
TEST_F(Saverestoredtest, storedNameNeverLeavesTheChosenFolder) {
  struct Case {
    std::string stored;
    const char* saved;
  };
  // Separators and control characters become underscores, and so do leading dots: in
  // "..\..\win.ini" the first three characters give "___", while the inner ".." stays. A name that
  // is empty or just ".." is replaced by decoded.bin.
  const Case cases[] = {
      {"../escape.txt", "___escape.txt"},
      {"/etc/gs-passwd", "_etc_gs-passwd"},
      {"..", "decoded.bin"},
      {"", "decoded.bin"},
      {"sub/dir/x", "sub_dir_x"},
      {std::string("a\x01\nb\x7f"), "a__b_"},
      {"..\\..\\win.ini", "___.._win.ini"},
      {".profile", "_profile"},
      {".bashrc", "_bashrc"},
  };
  const fs::path inner = dir_.Path() / "inner";
  fs::create_directory(inner);
  for (const Case& c : cases) {
    Saveinto(inner);
    const auto content = Randombytes(50, 19);
    const int slot = Fillslot(content, false, false, Superblock(c.stored.c_str(), 0, 0, 0));
    ASSERT_EQ(Saverestoredfile(slot, 0), 0) << c.stored << ": " << Laststatus();
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(inner)) found.push_back(e.path().filename().string());
    // Comparing the whole listing catches a file under a wrong name as well as an extra one beside
    // the right one.
    EXPECT_EQ(found, std::vector<std::string>{c.saved}) << c.stored;
    EXPECT_EQ(Readfile(inner / c.saved), content) << c.stored;
    fs::remove(inner / c.saved);
  }
  std::vector<std::string> outside;
  for (const auto& e : fs::directory_iterator(dir_.Path())) outside.push_back(e.path().filename().string());
  // A stored "../" that was obeyed would have put its file into this parent folder, so only inner
  // may be found here.
  EXPECT_EQ(outside, std::vector<std::string>{"inner"});
}

// Every block passed its own check, but the stream is not the file the label
// describes (a forged page, or blocks of another file): nothing is saved.
TEST_F(Saverestoredtest, streamNotMatchingTheFileCrcIsNeverSaved) {
  Saveinto(dir_.Path());
  const auto content = Randombytes(2000, 24);
  t_superblock sb = Superblock("crc.bin", 2000, 90000, 2000, 0, 1, 5);
  // Flipping one bit guarantees a checksum that differs from the right one. The page is built by
  // hand because Fillslot would store the correct value. 2000 is 125 times 16, so no padding is
  // needed.
  sb.filecrc = Crc16(content) ^ 0x0001;
  const int slot = Filepage(sb, Pageblocks(content, 90000, 5, 1));
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "Invalid file CRC, restored data is wrong");
  EXPECT_EQ(fproc[slot].busy, 1);
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

// Auto-save and the control interface's save_to ask no one, so they never
// replace: the file goes under the next free name, left in `outfile`. A save
// dialog asked the user and replaces; a front end may refuse.
TEST_F(Saverestoredtest, existingFileIsReplacedOnlyWhenTheUserChoseTheName) {
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  const fs::path report = dir_.Path() / "report.txt";
  struct Case {
    const char* what;
    bool autosavepath;
    Existingfile asked;
    int result;
    const char* saved;  // "" when nothing was saved
    const char* status;
  };
  // The first two cases have the same replace setting and differ only in where the path comes
  // from, which shows that it counts for a chosen name alone. The third takes the default of fresh
  // hooks and must end beside the old file.
  const Case cases[] = {
      {"save_to a folder", true, Existingfile::replace, 0, "report (1).txt", "File saved"},
      {"save dialog", false, Existingfile::replace, 0, "report.txt", "File saved"},
      {"front end that says nothing", false, t_shellhooks{}.askoutfileexisting, 0, "report (1).txt", "File saved"},
      {"refusing front end", false, Existingfile::refuse, -1, "", "Unable to create file: report.txt already exists"},
  };
  for (const Case& c : cases) {
    test::Writefile(report, old);
    Shellhooks().askoutfile = [&](const char*, char* out) {
      Copytext(out, PATH_BYTES, report.c_str());
      return 0;
    };
    Shellhooks().askoutfileexisting = c.asked;
    // Clears the folder left by an earlier case; otherwise the automatic path would be used and
    // the hook never asked.
    gs_auto_outfile[0] = '\0';
    if (c.autosavepath) Saveinto(dir_.Path());
    const auto content = Randombytes(500, 25);
    const int slot = Fillslot(content, false, false, "report.txt");
    EXPECT_EQ(Saverestoredfile(slot, 0), c.result) << c.what;
    EXPECT_EQ(Laststatus(), c.status) << c.what;
    EXPECT_EQ(fproc[slot].busy, c.result == 0 ? 0 : 1) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(std::string(outfile), (dir_.Path() / c.saved).string()) << c.what;
      EXPECT_EQ(Readfile(outfile), content) << c.what;
    }
    // Except where the file was replaced, the old content must be intact, and that includes the
    // refused save.
    if (std::string(c.saved) != "report.txt") {
      EXPECT_EQ(Readfile(report), old) << c.what;
    }
    Closefproc(slot);
    // Empties the folder, because a "report (1).txt" left from the first case would push the third
    // one to another name.
    for (const auto& e : fs::directory_iterator(dir_.Path())) fs::remove(e.path());
  }
}

// A real full disk: the write fails part way, the file that was there stays
// whole, no fragment is left, and the slot waits for another try.
TEST_F(Saverestoredtest, fullDiskKeepsTheOldFileAndTheSlot) {
  Smalltmpfs disk(dir_.Path() / "disk", 256 * 1024);
  // Without the small file system there is no full disk to test, so the test is skipped with the
  // reason and not failed.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const std::vector<std::uint8_t> old = Randombytes(20000, 26);
  test::Writefile(disk.Path() / "big.bin", old);
  // The old file has to be written before the disk is filled, as there is no room for it
  // afterwards.
  disk.Fill();
  Shellhooks().askoutfile = [&](const char*, char* out) {
    Copytext(out, PATH_BYTES, (disk.Path() / "big.bin").c_str());
    return 0;
  };
  Shellhooks().askoutfileexisting = Existingfile::replace;  // the worst case: the old file is at stake
  const int slot = Fillslot(Randombytes(100000, 27), false, false, "big.bin");
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "I/O error: No space left on device");
  EXPECT_EQ(fproc[slot].busy, 1);
  // The old content survives only if the new data is not written straight over it, since a failed
  // write would leave the file cut or mixed.
  EXPECT_EQ(Readfile(disk.Path() / "big.bin"), old);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(disk.Path())) names.push_back(e.path().filename().string());
  // A folder is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "filler"}));
  // Room made, the same slot saves.
  fs::remove(disk.Path() / "filler");
  // Nothing is filed again before this call: the failed save must have kept the complete data in
  // the slot.
  EXPECT_EQ(Saverestoredfile(slot, 0), 0) << Laststatus();
}

TEST_F(Saverestoredtest, linkUnderTheRestoredNameIsNotFollowed) {
  const fs::path target = dir_.Path() / "elsewhere.txt";
  {
    std::FILE* f = std::fopen(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep", f);
    std::fclose(f);
  }
  const fs::path inner = dir_.Path() / "inner";
  fs::create_directory(inner);
  // The link lies inside the chosen folder but points outside it, so writing through it would
  // leave that folder although the name is harmless.
  fs::create_symlink(target, inner / "link.txt");
  Saveinto(inner);
  const int slot = Fillslot(Randombytes(50, 23), false, false, Superblock("link.txt", 0, 0, 0));
  // An ordinary file of this name would make the save move on to the next free one; a link stops
  // it, and the slot is kept.
  EXPECT_EQ(Saverestoredfile(slot, 0), -1);
  EXPECT_EQ(Laststatus(), "Unable to create file: link.txt is not a regular file");
  EXPECT_EQ(Readfile(target), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(fproc[slot].busy, 1);
}

}  // namespace
}  // namespace gs::test
