/*
 * Checks password encryption twice over: first Pbkdf2sha1, Derivekey and the CBC routines alone,
 * against fixed vectors and the openssl program, then inside a real job. The fixture's Run sets
 * global settings, steps the global printdata up to step 6 and hands back the stream; Saltiv reads
 * what that job left in its superblock. Each Run starts a new job in the same object, so a test
 * must save what it needs from one job before the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "codec/crc16.h"
#include "codec/crypto.h"
#include "encoder/printdata.h"
#include "jobfixture.h"

namespace gs {
namespace {

using test::Hex;

// Reads two digits at a time, so an odd last digit is dropped: "abc" gives the single byte ab. A
// pair such as "zz" makes std::stoi throw.
std::vector<std::uint8_t> Unhex(const std::string& h) {
  std::vector<std::uint8_t> v;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    v.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return v;
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(CryptoTest, pbkdf2_matchesRfc6070Vectors) {
  // The expected key also sets the length asked for: 50 hex digits ask for 25 bytes, more than one
  // 20-byte SHA-1 digest. The password and salt with a NUL inside need explicit lengths, as a
  // plain literal would end there.
  struct {
    std::string_view password, salt;
    int iterations;
    std::string key;
  } cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string_view("pass\0word", 9), std::string_view("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out(c.key.size() / 2);
    ASSERT_EQ(Pbkdf2sha1(c.password, Bytes(c.salt), c.iterations, out), 0);
    EXPECT_EQ(Hex(out.data(), out.size()), c.key) << c.password << " " << c.iterations;
  }
  std::array<std::uint8_t, 4> out{};
  EXPECT_EQ(Pbkdf2sha1("x", Bytes("salt"), 0, out), -1);
}

TEST(CryptoTest, derivekey_agreesWithOpensslCommandLine) {
  const std::array<std::uint8_t, SALT_BYTES> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::array<std::uint8_t, AES_KEY_BYTES> key{};
  ASSERT_EQ(Derivekey("correct horse", salt, key), 0);
  // Derivekey takes no iteration count, so this call pins the one it uses, 524288, along with
  // SHA-1 and the 24-byte key.
  const auto r =
      test::Runcommand("openssl kdf -keylen 24 -kdfopt digest:SHA1 -kdfopt pass:'correct horse' -kdfopt hexsalt:" +
                       Hex(salt.data(), salt.size()) + " -kdfopt iter:524288 PBKDF2 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string theirs;
  // openssl prints the key as upper-case byte pairs with colons; keeping just the hex digits, in
  // lower case, gives the form Hex writes.
  for (char ch : r.out) {
    if (std::isxdigit(static_cast<unsigned char>(ch))) theirs += static_cast<char>(std::tolower(ch));
  }
  EXPECT_EQ(theirs, Hex(key.data(), key.size()));
}

TEST(CryptoTest, cbc_roundTripsAndRefusesPartialBlocks) {
  std::array<std::uint8_t, AES_KEY_BYTES> key{};
  std::array<std::uint8_t, IV_BYTES> iv{};
  for (std::size_t i = 0; i < key.size(); i++) key[i] = static_cast<std::uint8_t>(i);
  // SP 800-38A F.2.3, CBC-AES192 encryption, first block.
  const auto sp_key = Unhex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
  const auto sp_iv = Unhex("000102030405060708090a0b0c0d0e0f");
  // Two 16-byte blocks, so the second one also shows the chaining to the ciphertext before it.
  auto block = Unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  std::copy(sp_key.begin(), sp_key.end(), key.begin());
  std::copy(sp_iv.begin(), sp_iv.end(), iv.begin());
  ASSERT_EQ(Encryptcbc(block, key, iv), 0);
  EXPECT_EQ(Hex(block.data(), block.size()), "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a");
  // The vector must come back unchanged, since the decryption below starts from it again.
  EXPECT_EQ(Hex(iv.data(), iv.size()), "000102030405060708090a0b0c0d0e0f");
  ASSERT_EQ(Decryptcbc(block, key, iv), 0);
  EXPECT_EQ(Hex(block.data(), block.size()), "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  std::vector<std::uint8_t> odd(17);
  EXPECT_EQ(Encryptcbc(odd, key, iv), -1);
  EXPECT_EQ(Decryptcbc(odd, key, iv), -1);
}

class EncryptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaultsettings();
    Clearlaststatus();
    gs_auto_pw_set = 0;
    Shellhooks().askpassword = nullptr;
    input = test::Textbytes(50000);
    test::Writefile(dir.File("in.txt"), input);
  }
  void TearDown() override {
    Stopprinting(printdata);
    gs_auto_pw_set = 0;
    Shellhooks().askpassword = nullptr;
  }
  // Steps 1..5; returns the stream as the job left it (at step 6), or empty.
  std::vector<std::uint8_t> Run(int encrypt, const char* pw) {
    // A null pw leaves the job to ask through the askpassword hook, while an empty string counts
    // as a password given.
    encryption = encrypt;
    if (pw != nullptr) {
      Copytext(gs_auto_pw, sizeof gs_auto_pw, pw);
      gs_auto_pw_set = 1;
    } else {
      gs_auto_pw_set = 0;
    }
    Printfile(dir.File("in.txt").c_str(), dir.File("out.bmp").c_str());
    test::Runjob(printdata, 6);
    // A job that ended early, or was still running when Runjob gave up, yields the empty vector.
    if (printdata.step != 6) return {};
    return {printdata.buf.begin(), printdata.buf.begin() + printdata.alignedsize};
  }
  std::vector<std::uint8_t> Saltiv() const {
    // The first 16 of these 32 bytes are the salt, the last 16 the CBC start vector; they stay
    // zero in an unencrypted job.
    const auto b = Blockbytes(printdata.superblock);
    return {b.begin() + 62, b.begin() + 94};
  }

  test::Tempdir dir;
  std::vector<std::uint8_t> input;
};

TEST_F(EncryptTest, encryptedStream_decryptsWithOpensslCommandLine) {
  const auto plain = Run(0, nullptr);
  ASSERT_FALSE(plain.empty());
  const int plaincrc = printdata.bufcrc;
  const std::uint32_t datasize = printdata.datasize;
  EXPECT_EQ(plaincrc, Crc16(plain));
  EXPECT_EQ(Saltiv(), std::vector<std::uint8_t>(32, 0));

  const auto cipher = Run(1, "paper secret");
  ASSERT_FALSE(cipher.empty()) << Getlaststatus().text;
  EXPECT_EQ(printdata.encryption, 1);
  EXPECT_EQ(printdata.bufcrc, plaincrc);  // the CRC is of the plaintext
  EXPECT_EQ(cipher.size(), plain.size());
  EXPECT_NE(cipher, plain);
  EXPECT_EQ(std::string(password), "");  // wiped after the key was derived
  const auto saltiv = Saltiv();
  EXPECT_NE(saltiv, std::vector<std::uint8_t>(32, 0));

  std::array<std::uint8_t, AES_KEY_BYTES> key{};
  ASSERT_EQ(Derivekey("paper secret", std::span<const std::uint8_t, SALT_BYTES>(saltiv.data(), SALT_BYTES), key), 0);
  test::Writefile(dir.File("cipher"), cipher);
  // -nopad because the stream is already filled up to whole blocks; openssl would otherwise look
  // for its own padding in the last block.
  const auto r = test::Runcommand("openssl enc -d -aes-192-cbc -nopad -K " + Hex(key.data(), key.size()) + " -iv " +
                                  Hex(saltiv.data() + 16, 16) + " -in " + dir.File("cipher") + " -out " +
                                  dir.File("plain") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  auto decrypted = test::Readfile(dir.File("plain"));
  EXPECT_EQ(decrypted, plain);
  decrypted.resize(datasize);
  test::Writefile(dir.File("plain.bz2"), decrypted);
  ASSERT_EQ(test::Runcommand("bzip2 -dc " + dir.File("plain.bz2") + " > " + dir.File("restored")).status, 0);
  EXPECT_EQ(test::Readfile(dir.File("restored")), input);

  // The decrypting side: the same routine, and a wrong password fails the CRC.
  auto copy = cipher;
  ASSERT_EQ(Decryptcbc(copy, key, std::span<const std::uint8_t, IV_BYTES>(saltiv.data() + 16, 16)), 0);
  EXPECT_EQ(Crc16(copy), plaincrc);
  ASSERT_EQ(Derivekey("paper secreT", std::span<const std::uint8_t, SALT_BYTES>(saltiv.data(), SALT_BYTES), key), 0);
  // Decryptcbc works in place, so the second try needs a fresh copy of the ciphertext.
  copy = cipher;
  ASSERT_EQ(Decryptcbc(copy, key, std::span<const std::uint8_t, IV_BYTES>(saltiv.data() + 16, 16)), 0);
  EXPECT_NE(Crc16(copy), plaincrc);
}

TEST_F(EncryptTest, sameFileAndPasswordTwice_givesNewSaltVectorAndCiphertext) {
  const auto first = Run(1, "pw");
  const auto firstsalt = Saltiv();
  const auto second = Run(1, "pw");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(Saltiv(), firstsalt);
  EXPECT_NE(std::vector<std::uint8_t>(firstsalt.begin(), firstsalt.begin() + 16),
            std::vector<std::uint8_t>(firstsalt.begin() + 16, firstsalt.end()));
  EXPECT_NE(first, second);
}

TEST_F(EncryptTest, emptyPassword_storesThePlainStream) {
  const auto plain = Run(0, nullptr);
  // The encryption setting is on, yet an empty password makes the job clear its own flag, from
  // which the layout step later takes the superblock's encrypted mode.
  const auto unlocked = Run(1, "");
  ASSERT_FALSE(unlocked.empty());
  EXPECT_EQ(printdata.encryption, 0);
  EXPECT_EQ(unlocked, plain);
  EXPECT_EQ(Saltiv(), std::vector<std::uint8_t>(32, 0));
}

TEST_F(EncryptTest, cancelledPassword_endsTheJobWithoutErrorAndNotAsDone) {
  int asked = 0;
  // A return of 1 means cancel. The lambda refers to the local asked, so TearDown has to clear the
  // hook before another test can call it.
  Shellhooks().askpassword = [&](bool confirm, char*) {
    asked++;
    EXPECT_TRUE(confirm);
    return 1;
  };
  EXPECT_TRUE(Run(1, nullptr).empty());
  EXPECT_EQ(asked, 1);
  // Step 0 only says the job is idle; finished still 0 and the empty status tell a cancel from
  // success and from an error.
  EXPECT_EQ(printdata.step, 0);
  EXPECT_EQ(printdata.finished, 0);
  EXPECT_TRUE(printdata.buf.empty());
  EXPECT_EQ(Getlaststatus().kind, STATUS_EMPTY);
}

}  // namespace
}  // namespace gs
