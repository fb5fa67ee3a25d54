/*
 * Drives the print job held in the global `printdata` from `Printfile` up to step 6, where the
 * padded stream is ready but no page has been drawn, and checks its buffers, sizes, checksum and
 * error texts there. Settings are globals as well, so a test sets them before `Printfile` and then
 * advances the job with `Runjob` or with single calls of `Nextdataprintingstep`. Other tests halt
 * the job earlier, or feed it bad or changing files, and compare the process's open descriptors
 * before and after. Since all tests share one job, the fixture resets it around each of them.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/settings.h"
#include "base/status.h"
#include "base/workerpool.h"
#include "codec/crc16.h"
#include "encoder/printdata.h"
#include "jobfixture.h"

namespace gs {
namespace {

using test::Runjob;
using test::Tempdir;

class PrintjobTest : public ::testing::Test {
 protected:
  // Settings and the last status are global: without this reset a test would inherit the
  // compression level or the error text left by the one before.
  void SetUp() override {
    Defaultsettings();
    Clearlaststatus();
  }
  // Runs before the member `dir` is destroyed, so a job still in progress, perhaps with its own
  // thread, lets go of its files before their folder goes. The thread count is global too and must
  // not carry over to the next test.
  void TearDown() override {
    Stopprinting(printdata);
    Setworkerthreads(0);
  }

  // Runs steps 1..5 on `bytes` with the given compression; the job then
  // waits at step 6 with its stream in `buf`.
  test::t_run Encodestream(const std::vector<std::uint8_t>& bytes, int level) {
    // The fixed name means that each call overwrites the input of the one before.
    // longInputCompressedApart_givesTheStreamOfOneThread relies on it when it prints input.bin a
    // second time.
    const std::string path = dir.File("input.bin");
    test::Writefile(path, bytes);
    // Must come before the job's first step, which takes over the settings; a later change would
    // not reach this job.
    compression = level;
    Printfile(path.c_str(), dir.File("out.bmp").c_str());
    return Runjob(printdata, 6);
  }
  // Copies `datasize` bytes and so leaves out the zero padding that follows up to `alignedsize`.
  std::vector<std::uint8_t> Stream() const {
    return {printdata.buf.begin(), printdata.buf.begin() + printdata.datasize};
  }

  Tempdir dir;
};

// The count includes ".", ".." and the descriptor that opendir itself holds. These are the same on
// every call, so compare two results rather than read one as an exact number.
int Openfds() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) n++;
  closedir(d);
  return n;
}

TEST_F(PrintjobTest, oneByteInput_isPaddedWithZerosToOneCipherBlock) {
  Encodestream({0xA5}, 0);
  ASSERT_EQ(printdata.step, 6);
  EXPECT_EQ(printdata.datasize, 1u);
  EXPECT_EQ(printdata.alignedsize, 16u);
  std::vector<std::uint8_t> expected(16, 0);
  expected[0] = 0xA5;
  EXPECT_EQ(std::vector<std::uint8_t>(printdata.buf.begin(), printdata.buf.begin() + 16), expected);
  // The checksum covers the padded 16 bytes, not just the single input byte.
  EXPECT_EQ(printdata.bufcrc, Crc16(expected));
  EXPECT_TRUE(printdata.readbuf.empty());
  EXPECT_FALSE(printdata.hfile.Valid());
}

TEST_F(PrintjobTest, readsOneChunkPerStep) {
  struct {
    std::size_t size;
    // Expected runs of step 3, the size divided by 65536 and rounded up: 65536 bytes fit one read,
    // 65537 need two, and 3 * 65536 + 5 need four.
    int readsteps;
  } cases[] = {{1, 1}, {65535, 1}, {65536, 1}, {65537, 2}, {3 * 65536 + 5, 4}};
  for (const auto& c : cases) {
    const auto bytes = test::Randombytes(c.size, 3);
    const auto run = Encodestream(bytes, 0);
    ASSERT_EQ(printdata.step, 6) << c.size;
    EXPECT_EQ(run.steps[3], c.readsteps) << c.size;
    EXPECT_EQ(Stream(), bytes) << c.size;
  }
}

TEST_F(PrintjobTest, compressedStream_decompressesWithBzip2CommandLine) {
  const auto text = test::Textbytes(300000);
  Encodestream(text, 9);
  ASSERT_EQ(printdata.step, 6);
  // This is the job's own copy of the setting. It drops to 0 when the data is stored uncompressed,
  // so nonzero proves that the compressed stream was kept.
  ASSERT_NE(printdata.compression, 0);
  EXPECT_LT(printdata.datasize, text.size() / 3);
  EXPECT_EQ(printdata.alignedsize % 16, 0u);
  for (std::uint32_t i = printdata.datasize; i < printdata.alignedsize; i++) ASSERT_EQ(printdata.buf[i], 0);
  test::Writefile(dir.File("stream.bz2"), Stream());
  const auto r = test::Runcommand("bzip2 -dc " + dir.File("stream.bz2") + " > " + dir.File("unpacked"));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(test::Readfile(dir.File("unpacked")), text);
}

TEST_F(PrintjobTest, compressionLevel_isClampedToBzip2BlockSizes) {
  struct {
    // Zero is missing from the table because it turns compression off; a negative level still
    // compresses, with the smallest block.
    int setting;
    char blocksize;
  } cases[] = {{15, '9'}, {9, '9'}, {5, '5'}, {1, '1'}, {-3, '1'}};
  const auto text = test::Textbytes(20000);
  for (const auto& c : cases) {
    Encodestream(text, c.setting);
    ASSERT_EQ(printdata.step, 6) << c.setting;
    // Guards the four-byte range read from `buf` below.
    ASSERT_GE(printdata.datasize, 4u);
    // A bzip2 stream starts "BZh" and the block size in hundreds of kilobytes.
    EXPECT_EQ(std::string(printdata.buf.begin(), printdata.buf.begin() + 4), std::string("BZh") + c.blocksize)
        << c.setting;
  }
}

// Random data does not compress; whatever moment the compressor's output room
// runs out (within a chunk, at a chunk's end, or when finishing), the file is
// read again and stored as it is.
TEST_F(PrintjobTest, incompressibleInput_isReadAgainAndStoredUncompressed) {
  // bzip2 puts out data once a block is full. At level 1 a block holds about 100000 bytes, so
  // 200000 random bytes produce output while the input is still being read; at level 9 an input of
  // 5000 bytes produces its output when finishing.
  struct {
    std::size_t size;
    int level;
  } cases[] = {{1, 9}, {15, 9}, {5000, 9}, {200000, 1}, {300000, 1}, {900500, 9}, {903000, 9}};
  for (const auto& c : cases) {
    const auto bytes = test::Randombytes(c.size, static_cast<unsigned>(c.size));
    const auto run = Encodestream(bytes, c.level);
    ASSERT_EQ(printdata.step, 6) << c.size << " " << Getlaststatus().text;
    EXPECT_EQ(printdata.compression, 0) << c.size;
    EXPECT_EQ(printdata.datasize, c.size);
    EXPECT_EQ(Stream(), bytes) << c.size;
    // Rounds up: 200000 bytes give (200000 + 65535) / 65536 = 4 chunks, so step 3 must run 5 to 8
    // times. One byte gives 1 chunk and exactly 2 runs.
    const int chunks = static_cast<int>((c.size + READ_CHUNK - 1) / READ_CHUNK);
    EXPECT_GT(run.steps[3], chunks) << c.size << ": the file must have been read twice in part";
    EXPECT_LE(run.steps[3], 2 * chunks) << c.size;
  }
}

// A long input is compressed on a thread of its own when there are several:
// the stream is the one a single thread makes, stored as it is when it does
// not compress.
TEST_F(PrintjobTest, longInputCompressedApart_givesTheStreamOfOneThread) {
  struct {
    std::vector<std::uint8_t> bytes;
    int level;
    bool compresses;
  } cases[] = {{test::Textbytes(1600000), 9, true}, {test::Randombytes(1500000, 5), 1, false}};
  for (const auto& c : cases) {
    Setworkerthreads(1);
    Encodestream(c.bytes, c.level);
    ASSERT_EQ(printdata.step, 6) << Getlaststatus().text;
    // A copy, because the second job below reuses `printdata` and its buffer.
    const std::vector<std::uint8_t> one = Stream();
    EXPECT_EQ(printdata.compression != 0, c.compresses);
    Setworkerthreads(4);
    // `Encodestream` would run straight on to step 6; the job is started by hand so that it can be
    // halted at step 3, while the compressor still exists.
    compression = c.level;
    Printfile(dir.File("input.bin").c_str(), dir.File("out.bmp").c_str());
    Runjob(printdata, 3);
    // The thread took the input: the steps only wait for it, however long that takes.
    EXPECT_TRUE(printdata.compressor);
    Runjob(printdata, 6);
    ASSERT_EQ(printdata.step, 6) << Getlaststatus().text;
    EXPECT_EQ(printdata.compression != 0, c.compresses);
    EXPECT_EQ(Stream(), one);
    EXPECT_EQ(printdata.bufcrc, Crc16(std::span<const std::uint8_t>(printdata.buf.data(), printdata.alignedsize)));
    if (!c.compresses) {
      EXPECT_EQ(Stream(), c.bytes);
    }
  }
}

TEST_F(PrintjobTest, stopWhileCompressingApart_endsTheThreadAndReleasesEverything) {
  test::Writefile(dir.File("input.txt"), test::Textbytes(4000000));
  // Counted before the job opens its input, so that equality after the stop shows that nothing
  // stayed open.
  const int fds = Openfds();
  Setworkerthreads(4);
  compression = 9;
  Printfile(dir.File("input.txt").c_str(), dir.File("out.bmp").c_str());
  while (printdata.step != 0 && printdata.step < 3) Nextdataprintingstep(printdata);
  // The thread exists by the time step 3 is reached. Running that step once while the long input
  // is still being compressed must leave the job where it is.
  Nextdataprintingstep(printdata);
  ASSERT_EQ(printdata.step, 3);
  ASSERT_TRUE(printdata.compressor);
  Stopprinting(printdata);
  EXPECT_EQ(printdata.step, 0);
  EXPECT_FALSE(printdata.compressor);
  EXPECT_FALSE(printdata.bzopen);
  // Capacity rather than size: a vector that was merely cleared would still hold its memory.
  EXPECT_EQ(printdata.buf.capacity(), 0u);
  EXPECT_EQ(printdata.readbuf.capacity(), 0u);
  EXPECT_EQ(Openfds(), fds);
  // Stopped the moment the thread is made, before it may have begun.
  for (int i = 0; i < 20; i++) {
    Printfile(dir.File("input.txt").c_str(), dir.File("out.bmp").c_str());
    while (printdata.step != 0 && printdata.step < 3) Nextdataprintingstep(printdata);
    ASSERT_TRUE(printdata.compressor);
    Stopprinting(printdata);
    EXPECT_FALSE(printdata.compressor);
  }
  EXPECT_EQ(Openfds(), fds);
}

TEST_F(PrintjobTest, badInput_failsWithItsTextAndReleasesEverything) {
  const std::string empty = dir.File("empty");
  test::Writefile(empty, {});
  const std::string huge = dir.File("huge");
  const std::string limit = dir.File("limit");
  test::Writefile(huge, {1});
  test::Writefile(limit, {1});
  // Sparse files: they cost no disk.
  ASSERT_EQ(truncate(huge.c_str(), 268435329), 0);
  // The low 32 bits of this size are zero, so a length cut to 32 bits would look like an empty
  // file. The LL suffix keeps the shift from overflowing an int.
  ASSERT_EQ(truncate(limit.c_str(), 5LL << 32), 0);
  const std::string fifo = dir.File("fifo");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so the job has
  // to refuse it without hanging.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::string path;
    const char* text;
  } cases[] = {
      {dir.File("missing"), "Unable to open file"},
      {dir.Path().string(), "Unable to open file"},
      {fifo, "Unable to open file"},
      {empty, "Invalid file size"},
      {huge, "Invalid file size"},
      {limit, "Invalid file size"},
      {std::string(PATH_BYTES, 'a'), "Unable to open file"},
  };
  const int fds = Openfds();
  for (const auto& c : cases) {
    Printfile(c.path.c_str(), dir.File("out.bmp").c_str());
    const auto run = Runjob(printdata, 9);
    EXPECT_TRUE(run.bounded);
    EXPECT_EQ(printdata.step, 0) << c.path;
    // A completed job also returns to step 0, but with `finished` at 1; the two values together
    // tell failure from success.
    EXPECT_EQ(printdata.finished, 0) << c.path;
    const auto last = Getlaststatus();
    EXPECT_EQ(last.kind, STATUS_ERROR) << c.path;
    EXPECT_EQ(last.text, c.text) << c.path;
    EXPECT_TRUE(printdata.buf.empty());
    EXPECT_EQ(Openfds(), fds) << c.path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
}

TEST_F(PrintjobTest, stopInTheMiddle_releasesInputBuffersAndCompressor) {
  const auto text = test::Textbytes(400000);
  test::Writefile(dir.File("input.txt"), text);
  const int fds = Openfds();
  // The stops fall after the file is opened, after the compressor is opened, and during reading:
  // 400000 bytes make seven chunks, more than five steps can get through.
  for (int stopafter : {1, 2, 5}) {
    Printfile(dir.File("input.txt").c_str(), dir.File("out.bmp").c_str());
    for (int i = 0; i < stopafter; i++) Nextdataprintingstep(printdata);
    ASSERT_NE(printdata.step, 0);
    // Holds because the default settings from `SetUp` have compression on; this test does not set
    // it.
    EXPECT_EQ(printdata.bzopen, stopafter >= 2);
    EXPECT_TRUE(printdata.hfile.Valid());
    Stopprinting(printdata);
    EXPECT_EQ(printdata.step, 0);
    EXPECT_FALSE(printdata.bzopen);
    EXPECT_FALSE(printdata.hfile.Valid());
    EXPECT_EQ(printdata.buf.capacity(), 0u);
    EXPECT_EQ(printdata.readbuf.capacity(), 0u);
    EXPECT_EQ(printdata.filebits.capacity(), 0u);
    EXPECT_EQ(Openfds(), fds);
    Stopprinting(printdata);  // twice is harmless
    // Stepping a stopped job must do nothing, neither restart it nor touch the released buffers.
    Nextdataprintingstep(printdata);
    EXPECT_EQ(printdata.step, 0);
  }
}

TEST_F(PrintjobTest, fileShrinkingWhileRead_failsAndNeverReadsPastMeasuredSize) {
  const std::string path = dir.File("shrinks");
  test::Writefile(path, test::Randombytes(200000, 1));
  compression = 0;
  Printfile(path.c_str(), dir.File("out.bmp").c_str());
  Nextdataprintingstep(printdata);  // measured: 200000 bytes
  ASSERT_EQ(printdata.origsize, 200000u);
  // Cut between measuring and reading. The first read still gets its full 65536 bytes; the second
  // finds 34464 left where the measured size promises another full chunk.
  ASSERT_EQ(truncate(path.c_str(), 100000), 0);
  Runjob(printdata, 6);
  EXPECT_EQ(printdata.step, 0);
  EXPECT_EQ(Getlaststatus().text, "Unable to read file");

  test::Writefile(path, test::Randombytes(1000, 1));
  Printfile(path.c_str(), dir.File("out.bmp").c_str());
  Nextdataprintingstep(printdata);
  test::Writefile(path, test::Randombytes(5000, 1));  // grows: the rest is not read
  Runjob(printdata, 6);
  ASSERT_EQ(printdata.step, 6);
  EXPECT_EQ(printdata.datasize, 1000u);
}

TEST_F(PrintjobTest, settingsAreTakenWhenTheJobStarts) {
  test::Writefile(dir.File("in"), test::Textbytes(1000));
  compression = 0;
  redundancy = 7;
  printborder = 1;
  Printfile(dir.File("in").c_str(), nullptr);
  Nextdataprintingstep(printdata);
  // Both settings change after the first step, to values unlike the earlier ones, so a job that
  // read the globals again would show it below.
  compression = 9;
  redundancy = 3;
  Runjob(printdata, 6);
  ASSERT_EQ(printdata.step, 6);
  EXPECT_EQ(printdata.compression, 0);
  EXPECT_EQ(printdata.redundancy, 7);
  EXPECT_EQ(printdata.printborder, 1);
  // The null output name given to `Printfile` is accepted and ends up as an empty string.
  EXPECT_EQ(printdata.outbmp[0], '\0');
  // Without encryption the salt and vector stay zero.
  const auto block = Blockbytes(printdata.superblock);
  // These 32 bytes of the packed superblock hold the salt and vector when a job is encrypted.
  for (int i = 62; i < 94; i++) EXPECT_EQ(block[i], 0);
}

}  // namespace
}  // namespace gs
