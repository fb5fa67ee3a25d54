// Scanner frames into bottom-up DIBs: every sample format, the chunking of
// reads, frames that end early or run long, and parameters no device should
// send.

#include "scanner/framedib.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace gs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian 32-bit DIB field byte by byte, whatever the host's byte order. The top
// byte is widened to unsigned before its shift, since a value of 0x80 or more shifted by 24 would
// not fit in an int.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Feeds one frame in chunks of `chunk` bytes; false as soon as the builder refuses.
bool Feed(t_dibbuild& b, const t_saneframe& f, const Bytes& data, std::size_t chunk = 7) {
  // A refusal here may be the expected result, so Feed reports it and leaves the judgement to the
  // caller.
  if (!Beginframe(b, f)) return false;
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    // The default of 7 makes chunks end inside lines and samples: the 24 bytes of the 16-bit
    // colour case arrive as 7, 7, 7 and 3.
    const std::size_t n = std::min(chunk, data.size() - at);
    if (!Addframebytes(b, std::span<const std::uint8_t>(data.data() + at, n))) return false;
  }
  return Endframe(b);
}

// The 8-bit value of DIB pixel (x, y), y counted from the top of the picture.
int Pixel(const Bytes& dib, int x, int y, int channel = 0) {
  const int w = static_cast<int>(Get32(dib, 4));
  const int h = static_cast<int>(Get32(dib, 8));
  const int bits = dib[14];
  // DIB rows are padded to a multiple of 4 bytes: two 24-bit pixels take 6 bytes, and (6 + 3) & ~3
  // = 8.
  const std::size_t stride = ((static_cast<std::size_t>(w) * (bits / 8)) + 3) & ~std::size_t{3};
  // The pixels follow the 40-byte header and the palette of 4-byte entries, whose count is at
  // offset 32. With 256 greys they start at 1064.
  const std::size_t start = 40 + 4 * Get32(dib, 32);
  // Rows are stored from the bottom up, so y = 0 is the last row, h - 1.
  return dib[start + static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x) * (bits / 8) + channel];
}

// Filled by position, so the order of the members matters. The frame's own values are format,
// last-frame flag, bytes per line, pixels per line, lines and depth.
struct t_formatcase {
  const char* what;
  t_saneframe frame;
  Bytes data;  // two lines
  int bits;    // of the DIB
  // Expected pixels (x = 0, 1) of the top line, then of the bottom line; for
  // colour, the R channel.
  int top0, top1, bottom0, bottom1;
};

// Builds the sample as a number; its bytes in memory then follow the host, which is how SANE
// delivers 16-bit samples.
std::uint16_t Native16(std::uint8_t high, std::uint8_t low) {
  std::uint16_t v = static_cast<std::uint16_t>(high << 8 | low);
  return v;
}

// Copies each word as it lies in memory, so on a little-endian host 0x12ff becomes ff 12. The
// converter must find the high byte on either kind of host.
Bytes Words(std::initializer_list<std::uint16_t> words) {
  Bytes out(words.size() * 2);
  std::size_t i = 0;
  for (std::uint16_t w : words) std::memcpy(out.data() + 2 * i++, &w, 2);
  return out;
}

TEST(Framedib, convertsEverySampleFormatBottomUp) {
  // In the 1-bit case 0x80 sets the leftmost pixel, giving 0, 255, and 0x40 the second, giving
  // 255, 0. In the padded case a line has 5 bytes for 2 pixels, and a 99 in the result would mean
  // padding was read as picture.
  const t_formatcase cases[] = {
      // 1-bit: a set bit is black; 2 pixels padded to one byte per line.
      {"grey 1-bit", {SANE_FRAME_GRAY, true, 1, 2, 2, 1}, {0x80, 0x40}, 8, 0, 255, 255, 0},
      {"grey 8-bit", {SANE_FRAME_GRAY, true, 2, 2, 2, 8}, {10, 20, 30, 40}, 8, 10, 20, 30, 40},
      {"grey 16-bit keeps the high byte",
       {SANE_FRAME_GRAY, true, 4, 2, 2, 16},
       Words({Native16(0x12, 0xff), Native16(0x34, 0x00), Native16(0x56, 0x01), Native16(0xff, 0xff)}),
       8, 0x12, 0x34, 0x56, 0xff},
      {"grey 8-bit with padding at the line end", {SANE_FRAME_GRAY, true, 5, 2, 2, 8}, {1, 2, 99, 99, 99, 3, 4, 99, 99, 99}, 8, 1, 2, 3, 4},
      {"rgb 8-bit", {SANE_FRAME_RGB, true, 6, 2, 2, 8}, {200, 1, 2, 201, 3, 4, 202, 5, 6, 203, 7, 8}, 24, 200, 201, 202, 203},
      {"rgb 16-bit",
       {SANE_FRAME_RGB, true, 12, 2, 2, 16},
       Words({Native16(9, 0), 0, 0, Native16(8, 0), 0, 0, Native16(7, 0), 0, 0, Native16(6, 0), 0, 0}),
       24, 9, 8, 7, 6},
  };
  for (const t_formatcase& c : cases) {
    t_dibbuild b;
    ASSERT_TRUE(Feed(b, c.frame, c.data)) << c.what;
    ASSERT_TRUE(Dibcomplete(b)) << c.what;
    const Bytes dib = Takedib(b);
    // The header is read next, so a shorter result must stop the test here.
    ASSERT_GE(dib.size(), 40u) << c.what;
    EXPECT_EQ(Get32(dib, 0), 40u) << c.what;
    EXPECT_EQ(Get32(dib, 4), 2u) << c.what;
    EXPECT_EQ(Get32(dib, 8), 2u) << c.what;
    EXPECT_EQ(dib[14], c.bits) << c.what;
    // DIB pixels are stored blue, green, red, so red is at offset 2.
    const int channel = c.bits == 24 ? 2 : 0;
    EXPECT_EQ(Pixel(dib, 0, 0, channel), c.top0) << c.what;
    EXPECT_EQ(Pixel(dib, 1, 0, channel), c.top1) << c.what;
    EXPECT_EQ(Pixel(dib, 0, 1, channel), c.bottom0) << c.what;
    EXPECT_EQ(Pixel(dib, 1, 1, channel), c.bottom1) << c.what;
    // Two grey pixels are padded from 2 to 4 bytes, two colour pixels from 6 to 8.
    const std::size_t stride = c.bits == 8 ? 4 : 8;
    // Grey gives 40 + 1024 + 8 = 1072 bytes; colour has no palette and gives 40 + 16 = 56.
    EXPECT_EQ(dib.size(), 40 + (c.bits == 8 ? 1024u : 0u) + 2 * stride) << c.what;
  }
}

TEST(Framedib, threeColourFramesMakeOnePicture) {
  t_dibbuild b;
  // Green, blue, then red, as the pnm backend sends them.
  ASSERT_TRUE(Feed(b, {SANE_FRAME_GREEN, false, 1, 1, 1, 8}, {20}));
  // One colour of three is not yet a picture.
  EXPECT_FALSE(Dibcomplete(b));
  ASSERT_TRUE(Feed(b, {SANE_FRAME_BLUE, false, 1, 1, 1, 8}, {30}));
  // The refusal must also leave the builder as it was, because the red frame that follows still
  // has to complete the picture.
  EXPECT_FALSE(Beginframe(b, {SANE_FRAME_BLUE, true, 1, 1, 1, 8})) << "a colour twice";
  ASSERT_TRUE(Feed(b, {SANE_FRAME_RED, true, 1, 1, 1, 8}, {10}));
  const Bytes dib = Takedib(b);
  // One pixel of 3 bytes is padded to 4, after the 40-byte header.
  ASSERT_EQ(dib.size(), 44u);
  EXPECT_EQ(dib[40], 30);  // B
  EXPECT_EQ(dib[41], 20);  // G
  EXPECT_EQ(dib[42], 10);  // R
}

TEST(Framedib, unknownHeightEndsAtEndOfFile) {
  t_dibbuild b;
  // A height of -1 means not known in advance; the lines are counted as they come.
  ASSERT_TRUE(Feed(b, {SANE_FRAME_GRAY, true, 1, 1, -1, 8}, {1, 2, 3}));
  const Bytes dib = Takedib(b);
  ASSERT_FALSE(dib.empty());
  EXPECT_EQ(Get32(dib, 8), 3u);
  // The first line received is still the top one, although its place in a bottom-up DIB depends on
  // a height known at the end.
  EXPECT_EQ(Pixel(dib, 0, 0), 1);
  EXPECT_EQ(Pixel(dib, 0, 2), 3);
}

TEST(Framedib, linesBeyondTheAnnouncedOnesAreIgnored) {
  t_dibbuild b;
  // Four lines for an announced two: the surplus is accepted without an error, so a device that
  // runs long does not lose its page.
  ASSERT_TRUE(Feed(b, {SANE_FRAME_GRAY, true, 1, 1, 2, 8}, {1, 2, 3, 4}));
  EXPECT_EQ(Get32(Takedib(b), 8), 2u);
}

TEST(Framedib, refusesWhatNoPictureCanBe) {
  // Several cases miss by very little: 10 colour pixels need 30 bytes and get 29, and 9 one-bit
  // pixels need 2 bytes and get 1. The huge values would overflow 32-bit size arithmetic.
  const struct {
    const char* what;
    t_saneframe frame;
  } refused[] = {
      {"too wide", {SANE_FRAME_GRAY, true, 32769, 32769, 10, 8}},
      {"too high", {SANE_FRAME_GRAY, true, 10, 10, 32769, 8}},
      {"no pixels", {SANE_FRAME_GRAY, true, 10, 0, 10, 8}},
      {"negative width", {SANE_FRAME_GRAY, true, 10, -5, 10, 8}},
      {"no lines", {SANE_FRAME_GRAY, true, 10, 10, 0, 8}},
      {"lines below -1", {SANE_FRAME_GRAY, true, 10, 10, -2, 8}},
      {"line shorter than its pixels", {SANE_FRAME_RGB, true, 29, 10, 10, 8}},
      {"1-bit line one byte short", {SANE_FRAME_GRAY, true, 1, 9, 10, 1}},
      {"line absurdly long", {SANE_FRAME_GRAY, true, 0x7fffffff, 10, 10, 8}},
      {"no bytes per line", {SANE_FRAME_GRAY, true, 0, 10, 10, 8}},
      {"depth 4", {SANE_FRAME_GRAY, true, 10, 10, 10, 4}},
      {"depth 0", {SANE_FRAME_GRAY, true, 10, 10, 10, 0}},
      {"unknown format", {99, true, 10, 10, 10, 8}},
      {"huge both ways", {SANE_FRAME_RGB, true, 0x7fffffff, 0x7fffffff, 0x7fffffff, 16}},
  };
  for (const auto& c : refused) {
    t_dibbuild b;
    EXPECT_FALSE(Beginframe(b, c.frame)) << c.what;
    // Capacity rather than size, so that memory merely reserved shows up too.
    EXPECT_EQ(b.dib.capacity(), 0u) << c.what << ": allocated before refusing";
  }
}

TEST(Framedib, refusesFramesThatDoNotMakeAPicture) {
  {
    t_dibbuild b;
    EXPECT_TRUE(Beginframe(b, {SANE_FRAME_GRAY, true, 1, 1, 3, 8}));
    const Bytes two = {1, 2};
    EXPECT_TRUE(Addframebytes(b, two));
    // Missing lines come to light when the frame ends; the bytes themselves were accepted.
    EXPECT_FALSE(Endframe(b)) << "fewer lines than announced";
  }
  {
    t_dibbuild b;
    EXPECT_TRUE(Beginframe(b, {SANE_FRAME_GRAY, true, 1, 1, -1, 8}));
    // An unknown height still needs at least one line.
    EXPECT_FALSE(Endframe(b)) << "no line at all";
  }
  {
    t_dibbuild b;
    // Marked as not the last frame, so the refusal below is due to the mix of grey and colour.
    ASSERT_TRUE(Feed(b, {SANE_FRAME_GRAY, false, 1, 1, 1, 8}, {1}));
    EXPECT_FALSE(Beginframe(b, {SANE_FRAME_RED, true, 1, 1, 1, 8})) << "a colour after a grey frame";
  }
  {
    t_dibbuild b;
    // The first colour fixes the picture at 2 pixels by 1 line, 8 bits deep; the frames after it
    // must agree.
    ASSERT_TRUE(Feed(b, {SANE_FRAME_RED, false, 2, 2, 1, 8}, {1, 2}));
    EXPECT_FALSE(Beginframe(b, {SANE_FRAME_GREEN, true, 1, 1, 1, 8})) << "another width";
    EXPECT_FALSE(Beginframe(b, {SANE_FRAME_GREEN, true, 4, 2, 1, 16})) << "another depth";
    EXPECT_FALSE(Beginframe(b, {SANE_FRAME_GREEN, true, 2, 2, 2, 8})) << "another height";
    // An unknown height is allowed for a later colour, and the three refusals before it have not
    // spoiled the builder.
    ASSERT_TRUE(Beginframe(b, {SANE_FRAME_GREEN, true, 2, 2, -1, 8}));
    const Bytes twolines = {1, 2, 3, 4};
    // Four bytes at 2 a line make two lines where red had one. Here the surplus is an error,
    // unlike in a frame that announced its own height.
    EXPECT_FALSE(Addframebytes(b, twolines)) << "more lines than the first colour";
  }
  {
    t_dibbuild b;
    ASSERT_TRUE(Feed(b, {SANE_FRAME_RED, true, 1, 1, 1, 8}, {1}));
    // Feed succeeds because the red frame itself is sound; that green and blue are lacking shows
    // here, and Takedib then gives nothing.
    EXPECT_FALSE(Dibcomplete(b)) << "one colour marked last";
    EXPECT_TRUE(Takedib(b).empty());
  }
  {
    t_dibbuild b;
    ASSERT_TRUE(Feed(b, {SANE_FRAME_GRAY, true, 1, 1, 1, 8}, {1}));
    // A frame marked last closes the picture, even to one of the same format and size.
    EXPECT_FALSE(Beginframe(b, {SANE_FRAME_GRAY, true, 1, 1, 1, 8})) << "a frame after the last";
  }
}

}  // namespace
}  // namespace gs
