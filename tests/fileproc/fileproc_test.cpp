// File slots: matching pages to files, storing blocks, rebuilding lost blocks
// from recovery blocks, page verdicts and the list of pages still missing.

#include "fileproc/fileproc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/child.h"
#include "fileproc/slotcounters.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

using Fileproctest = Slotstest;

// The loop counts on new files taking free slots from index 0 upward, so the i-th new name must
// land in slot i.
TEST_F(Fileproctest, fiveFilesFillTheTable_sixthIsRefusedUntilOneCloses) {
  for (int i = 0; i < NFILE; i++) {
    const std::string name = "file" + std::to_string(i);
    EXPECT_EQ(Startnextpage(Superblock(name.c_str(), 160, 450, 150)), i);
  }
  const t_superblock sixth = Superblock("sixth", 160, 450, 150);
  EXPECT_EQ(Startnextpage(sixth), -1);
  EXPECT_EQ(Laststatus(), "Maximal number of processed files exceeded");
  // A page of a file already held still finds its slot.
  EXPECT_EQ(Startnextpage(Superblock("file3", 160, 450, 150)), 3);
  // With the other slots still taken, the index freed here is the one place left, so the label
  // refused above must now get exactly 2.
  Closefproc(2);
  EXPECT_EQ(Startnextpage(sixth), 2);
}

// The base label keeps slot 0 for the whole test. A label that matches it returns 0, while one
// that differs in a single field opens a second file in slot 1.
TEST_F(Fileproctest, slotMatchIgnoresLetterCaseButNothingElse) {
  const t_superblock base = Superblock("Report.PDF", 1600, 900, 1500);
  ASSERT_EQ(Startnextpage(base), 0);
  struct Case {
    const char* what;
    t_superblock sb;
    int slot;
  };
  std::vector<Case> cases;
  cases.push_back({"other case", Superblock("rEPORT.pdf", 1600, 900, 1500), 0});
  cases.push_back({"other name", Superblock("Report.PDG", 1600, 900, 1500), 1});
  cases.push_back({"other datasize", Superblock("Report.PDF", 1616, 900, 1500), 1});
  // 1501 still fits in the 1600-byte stream, so the label passes the size check and the differing
  // original size alone keeps it out of slot 0.
  cases.push_back({"other origsize", Superblock("Report.PDF", 1600, 900, 1501), 1});
  cases.push_back({"other mode", Superblock("Report.PDF", 1600, 900, 1500, MODE_COMPRESSED), 1});
  t_superblock later = base;
  later.modified += 1;
  cases.push_back({"other time", later, 1});
  t_superblock othercrc = base;
  othercrc.filecrc ^= 0x0100;
  cases.push_back({"other file CRC: another file under the same label", othercrc, 1});
  t_superblock salted = base;
  // Byte 40 lies well past the end of the ten-character name, so a comparison that stopped at the
  // terminator would wrongly take this label for the base one.
  salted.name[40] = 7;
  cases.push_back({"other salt", salted, 1});
  for (const Case& c : cases) {
    EXPECT_EQ(Startnextpage(c.sb), c.slot) << c.what;
    // Closing the extra file makes slot 1 the lowest free one again, so each case starts from the
    // same table and its expected index holds. Slot 0 must stay open, as it is what the labels are
    // compared with.
    if (c.slot != 0) Closefproc(c.slot);
  }
}

// Both counts round up: 4000 bytes need 45 blocks of 90 (44.4) and 5 pages of 900 (4.4).
// `rempages` holds 1-based page numbers padded with zeros, and a file of 100 pages shows just the
// first eight. A page size of 0 gives 0 pages and an empty list, yet the blocks are still counted.
TEST_F(Fileproctest, newSlotCountsBlocksAndPages) {
  struct Case {
    std::uint32_t datasize, pagesize;
    int nblock, npages;
    std::vector<int> rempages;
  };
  const Case cases[] = {
      {16, 450, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0}},
      {4000, 900, 45, 5, {1, 2, 3, 4, 5, 0, 0, 0}},
      {90000, 900, 1000, 100, {1, 2, 3, 4, 5, 6, 7, 8}},
      {4000, 0, 45, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const int slot = Startnextpage(Superblock("f", c.datasize, c.pagesize, c.datasize));
    ASSERT_GE(slot, 0);
    const t_fproc& fp = fproc[slot];
    EXPECT_EQ(fp.nblock, c.nblock) << c.datasize;
    EXPECT_EQ(fp.npages, c.npages) << c.datasize;
    EXPECT_EQ(std::vector<int>(fp.rempages, fp.rempages + NREMPAGES), c.rempages) << c.datasize;
    // The buffer is sized in whole blocks, not by `datasize`: 4000 bytes get 45 * 90 = 4050, which
    // leaves room for the last block in full.
    EXPECT_EQ(fp.data.size(), static_cast<std::size_t>(c.nblock) * DATA_BYTES);
    Closefproc(slot);
  }
}

// Every page still lacking a block is listed, not only the first eight that
// `rempages` holds.
TEST_F(Fileproctest, missingPagesListsEveryPageThatLacksABlock) {
  // A page holds four data blocks, which is also the group size passed below, so each page is
  // exactly one group.
  const std::uint32_t pagesize = 4 * DATA_BYTES;
  struct Case {
    int npages;
    std::set<int> filed;  // pages handed over whole
    int lost;             // a block lost on each filed page when >= 0
    std::vector<int> missing;
  };
  std::vector<int> all36;
  for (int p = 2; p <= 36; p++) all36.push_back(p);
  const Case cases[] = {
      {36, {1}, -1, all36},
      {3, {1, 2, 3}, -1, {}},
      {3, {1, 3}, -1, {2}},
      {3, {1, 2, 3}, 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const auto stream = Randombytes(static_cast<std::size_t>(c.npages) * pagesize, 3);
    const std::uint32_t size = static_cast<std::uint32_t>(stream.size());
    int slot = -1;
    for (const int page : c.filed) {
      std::set<std::size_t> lost;
      // Turns a block's place on its page into its index in the stream: place 1 on page 3 gives (3
      // - 1) * 4 + 1 = 9.
      if (c.lost >= 0) lost.insert(static_cast<std::size_t>((page - 1) * 4 + c.lost));
      // The last argument of `Pageblocks`, `true`, keeps the gap from being repaired, so a page
      // that was filed can still count as missing. Without it a single loss in a group would be
      // rebuilt, as pageVerdicts shows for the same kind of loss.
      slot = Filepage(Superblock("m.bin", size, pagesize, size, 0, page), Pageblocks(stream, pagesize, 4, page, lost, true),
                      static_cast<int>(lost.size()));
      ASSERT_GE(slot, 0);
    }
    const t_fproc& fp = fproc[slot];
    EXPECT_EQ(Missingpages(fp), c.missing) << c.npages;
    // `rempages` must be the start of the full list, cut at NREMPAGES or padded with zeros: {2}
    // becomes 2 followed by seven zeros, and the 35 pages 2..36 become 2..9.
    std::vector<int> first8(c.missing.begin(), c.missing.begin() + std::min<std::size_t>(c.missing.size(), NREMPAGES));
    first8.resize(NREMPAGES, 0);
    EXPECT_EQ(std::vector<int>(fp.rempages, fp.rempages + NREMPAGES), first8) << c.npages;
    const t_slotcounters counters = Slotcounters(fp);
    EXPECT_EQ(Blockspresent(counters) + Blocksmissing(counters), Blockstotal(counters));
    Closefproc(slot);
  }
}

// 16 data blocks in groups of 4 on one page.
TEST_F(Fileproctest, singleGapPerGroupIsRebuilt_doubleGapStaysMissing) {
  const auto stream = Randombytes(16 * 90, 1);
  struct Case {
    std::set<std::size_t> lost;
    int recovered;
    const char* verdict;
    int rempage;
  };
  const Case cases[] = {
      {{5}, 1, "Page processed, all bad blocks successfully restored", 0},
      {{0, 5, 10, 15}, 4, "Page processed, all bad blocks successfully restored", 0},
      {{5, 6}, 0, "Unrecoverable errors on page, please scan it again", 1},
      {{4, 5, 6, 7}, 0, "Unrecoverable errors on page, please scan it again", 1},
  };
  for (const Case& c : cases) {
    auto blocks = Pageblocks(stream, 16 * 90, 4, 1, c.lost);
    // Arrival order must not matter: recovery blocks may come first.
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    const int slot =
        Filepage(Superblock("g.bin", 16 * 90, 16 * 90, 16 * 90, 0, 1, 4), blocks, static_cast<int>(c.lost.size()));
    ASSERT_GE(slot, 0);
    const t_fproc& fp = fproc[slot];
    EXPECT_EQ(fp.recoveredblocks, c.recovered);
    // Rebuilt blocks count as data held: losing {5} gives 16 - 1 + 1 = 16, a complete file, while
    // losing {5, 6} gives 16 - 2 + 0 = 14.
    EXPECT_EQ(fp.ndata, 16 - static_cast<int>(c.lost.size()) + c.recovered);
    if (c.recovered == static_cast<int>(c.lost.size())) {
      // The file is complete; the next message announces it.
      EXPECT_EQ(Slotstream(fp, stream.size()), stream);
    } else {
      EXPECT_EQ(Laststatus(), c.verdict);
      // A recovery block marks an absent position BLOCK_RECOVERY as it arrives. Once the page is
      // finished, positions that could not be solved must read BLOCK_MISSING, or leftover XOR
      // bytes could pass for something held.
      for (std::size_t i : c.lost) EXPECT_EQ(fp.datavalid[i], BLOCK_MISSING) << i;
    }
    EXPECT_EQ(fp.rempages[0], c.rempage);
    Closefproc(slot);
  }
}

TEST_F(Fileproctest, pageVerdicts) {
  const auto stream = Randombytes(20 * 90, 2);
  const std::uint32_t pagesize = 10 * 90;
  // The file has two pages and page 2 is never filed, so the file stays incomplete and the page
  // verdict is not replaced by the message for a restored file.
  const t_superblock p1 = Superblock("v.bin", 20 * 90, pagesize, 20 * 90, 0, 1, 5);
  int slot = Filepage(p1, Pageblocks(stream, pagesize, 5, 1));
  EXPECT_EQ(Laststatus(), "Page processed");
  EXPECT_EQ(std::vector<int>(fproc[slot].rempages, fproc[slot].rempages + 2), (std::vector<int>{2, 0}));
  // The next scan needs an empty slot: block 3 would otherwise still be held from this one, and
  // its loss would go unnoticed.
  Closefproc(slot);
  slot = Filepage(p1, Pageblocks(stream, pagesize, 5, 1, {3}), 1);
  EXPECT_EQ(Laststatus(), "Page processed, all bad blocks successfully restored");
  Closefproc(slot);
  // The same loss as before, but with nothing to rebuild it from. Page 1 therefore stays on the
  // list ahead of page 2.
  slot = Filepage(p1, Pageblocks(stream, pagesize, 5, 1, {3}, true), 1);
  EXPECT_EQ(Laststatus(), "Unrecoverable errors on page, please scan it again");
  EXPECT_EQ(std::vector<int>(fproc[slot].rempages, fproc[slot].rempages + 3), (std::vector<int>{1, 2, 0}));
}

TEST_F(Fileproctest, lastGroupReachingPastTheFileIsNeverRebuilt) {
  // nblock 10, groups of 4: positions 8..11, of which 10 and 11 do not exist.
  const auto stream = Randombytes(10 * 90, 3);
  const int slot =
      Filepage(Superblock("t.bin", 10 * 90, 12 * 90, 10 * 90, 0, 1, 4), Pageblocks(stream, 12 * 90, 4, 1, {9}), 1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(fproc[slot].nblock, 10);
  EXPECT_EQ(fproc[slot].recoveredblocks, 0);
  EXPECT_NE(fproc[slot].datavalid[9], BLOCK_PRESENT);
  // Ten blocks less the lost one. Had the group at 8 been solved, this would be 10 and the file
  // would be announced as complete.
  EXPECT_EQ(fproc[slot].ndata, 9);
  EXPECT_EQ(Laststatus(), "Unrecoverable errors on page, please scan it again");
}

TEST_F(Fileproctest, rescanningAPageCountsAgainButStoresNothingTwice) {
  const auto stream = Randombytes(30 * 90, 4);
  const std::uint32_t pagesize = 10 * 90;
  const t_superblock p2 = Superblock("r.bin", 30 * 90, pagesize, 30 * 90, 0, 2, 5);
  const auto blocks = Pageblocks(stream, pagesize, 5, 2);
  const int slot = Filepage(p2, blocks, 3);
  EXPECT_EQ(Filepage(p2, blocks, 3), slot);
  const t_fproc& fp = fproc[slot];
  EXPECT_EQ(fp.ndata, 10);
  // The block counters add up over scans, unlike `ndata`, which stays at the ten blocks of page 2.
  // Each pass adds one more than the number of blocks handed over, and the 3 bad ones reported per
  // pass make 6.
  EXPECT_EQ(fp.goodblocks, 2 * static_cast<int>(blocks.size() + 1));
  EXPECT_EQ(fp.badblocks, 6);
  EXPECT_EQ(std::vector<int>(fp.rempages, fp.rempages + 3), (std::vector<int>{1, 3, 0}));
}

// A position moves from recovery copy to present data and never back. Once data is there, a later
// block for the same address is accepted with 0 but its bytes are dropped, so the first arrival
// wins.
TEST_F(Fileproctest, dataBlockReplacesRecoveryCopyButNeverAPresentBlock) {
  const auto stream = Randombytes(10 * 90, 5);
  const int slot = Startnextpage(Superblock("d.bin", 10 * 90, 10 * 90, 10 * 90, 0, 1, 5));
  ASSERT_EQ(Addblock(Recoveryblock(stream, 0, 5), slot), 0);
  EXPECT_EQ(fproc[slot].datavalid[2], BLOCK_RECOVERY);
  ASSERT_EQ(Addblock(Datablock(stream, 2), slot), 0);
  EXPECT_EQ(fproc[slot].datavalid[2], BLOCK_PRESENT);
  t_block forged = Datablock(stream, 2);
  forged.data[0] ^= 0xFF;
  ASSERT_EQ(Addblock(forged, slot), 0);
  EXPECT_EQ(fproc[slot].data[2 * 90], stream[2 * 90]);
  // Neither the recovery copy nor the second data block is counted; one position holding real data
  // makes one.
  EXPECT_EQ(fproc[slot].ndata, 1);
}

TEST_F(Fileproctest, blocksThatDoNotFitAreRefused) {
  const auto stream = Randombytes(10 * 90, 6);
  const int slot = Startnextpage(Superblock("x.bin", 10 * 90, 10 * 90, 10 * 90, 0, 1, 5));
  struct Case {
    // `recsize` is 0 for a data block and the group's length in bytes for a recovery block. The
    // label announces groups of 5, so 4 * 90 is refused, and a group must start at a multiple of 5
    // * 90 = 450, which 90 is not.
    const char* what;
    std::uint32_t addr, recsize;
  };
  const Case cases[] = {
      {"offset not a multiple of 90", 91, 0}, {"beyond the file", 10 * 90, 0},
      {"far beyond the file", 0x0FFFFFB4, 0}, {"wrong group size", 0, 4 * 90},
      {"group not aligned", 90, 5 * 90},      {"group beyond the file", 10 * 90, 5 * 90},
  };
  for (const Case& c : cases) {
    t_block b = Datablock(stream, 0);
    b.addr = c.addr;
    b.recsize = c.recsize;
    EXPECT_EQ(Addblock(b, slot), -1) << c.what;
  }
  EXPECT_EQ(fproc[slot].ndata, 0);
  // Slot 4 is inside the table but holds no file, whereas -1 and 5 lie outside it. Each must be
  // refused without touching a slot.
  EXPECT_EQ(Addblock(Datablock(stream, 0), 4), -1) << "free slot";
  EXPECT_EQ(Addblock(Datablock(stream, 0), -1), -1);
  EXPECT_EQ(Addblock(Datablock(stream, 0), 5), -1);
  EXPECT_EQ(Finishpage(4, 0, 0, 0), -1);
  EXPECT_EQ(Finishpage(9, 0, 0, 0), -1);
}

TEST_F(Fileproctest, twelvePageFileListsEightMissingPagesWithoutTerminator) {
  const std::uint32_t pagesize = 10 * 90;
  const auto stream = Randombytes(12 * pagesize, 7);
  int slot = -1;
  for (int page = 1; page <= 2; page++)
    slot = Filepage(Superblock("m.bin", 12 * pagesize, pagesize, 12 * pagesize, 0, page, 5),
                    Pageblocks(stream, pagesize, 5, page));
  const t_fproc& fp = fproc[slot];
  EXPECT_EQ(fp.npages, 12);
  // Ten pages, 3..12, are still missing but the array has room for eight, so no zero ends the
  // list. Readers must stop at NREMPAGES as well as at a zero.
  EXPECT_EQ(std::vector<int>(fp.rempages, fp.rempages + NREMPAGES), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(Fileproctest, differingPageSizesSwitchOffPageAccounting) {
  const auto stream = Randombytes(20 * 90, 8);
  // No blocks are handed over, so page 1 lacks its whole content and the verdict is bad. That
  // makes the change of verdict below visible.
  const int slot = Filepage(Superblock("p.bin", 20 * 90, 10 * 90, 20 * 90, 0, 1, 5), {});
  EXPECT_EQ(Laststatus(), "Unrecoverable errors on page, please scan it again");
  Filepage(Superblock("p.bin", 20 * 90, 5 * 90, 20 * 90, 0, 2, 5), {});
  // Page 2 claims 450 bytes where page 1 claimed 900, so page numbers no longer map to fixed parts
  // of the stream. A `pagesize` of 0 marks this: no page is judged or listed as missing, though
  // the file holds no block at all.
  EXPECT_EQ(fproc[slot].pagesize, 0u);
  EXPECT_EQ(Laststatus(), "Page processed");
  EXPECT_EQ(fproc[slot].rempages[0], 0);
}

TEST_F(Fileproctest, completeFileIsAnnouncedWhenAutosaveIsOff) {
  const auto stream = Randombytes(500, 9);
  std::vector<int> infoslots;
  Shellhooks().updatefileinfo = [&](int slot, const t_fproc*) { infoslots.push_back(slot); };
  const int slot = Filepage(Superblock("a.bin", 512, 900, 500, 0, 1, 5), Pageblocks(stream, 900, 5, 1));
  EXPECT_EQ(Laststatus(), "File restored. Press \"Save\" to save it to disk");
  // Completion alone does not free the slot. The data stays until the file is closed, since it has
  // yet to be saved.
  EXPECT_EQ(fproc[slot].busy, 1);
  Closefproc(slot);
  EXPECT_EQ(fproc[slot].busy, 0);
  EXPECT_TRUE(fproc[slot].data.empty());
  // Opened, finished, closed: the panel hears of each.
  EXPECT_EQ(infoslots, (std::vector<int>{slot, slot, slot}));
}

// A label's sizes must be checked before they are used in arithmetic: rounding 0xFFFFFFF0 up by 89
// wraps to 73 in 32 bits, which would come out as 0 blocks. Without compression the original
// cannot exceed its stream, encrypted or not; with compression it may, up to the input limit.
TEST_F(Fileproctest, impossibleSizesAreRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    std::uint32_t datasize, origsize;
    int mode;
  };
  const Case cases[] = {
      {"stream beyond any page set", 0xFFFFFFF0u, 100, 0},
      {"empty stream", 0, 0, 0},
      {"file beyond the input limit", 1600, 0xFFFFFFFFu, MODE_COMPRESSED},
      {"plain file longer than its stream", 1600, 1601, 0},
      {"plain encrypted file longer than its stream", 1600, 0x7FFFFFFF, MODE_ENCRYPTED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Startnextpage(Superblock("h.bin", c.datasize, 900, c.origsize, c.mode)), -1) << c.what;
    EXPECT_EQ(Laststatus(), "Invalid file size on page label") << c.what;
    // A refused label must not leave a slot taken, or a few bad pages would fill the table.
    EXPECT_EQ(fproc[0].busy, 0);
  }
  // The largest stream the format carries is accepted.
  EXPECT_EQ(Startnextpage(Superblock("big.bin", MAX_INPUT_BYTES, 900 * 50, 100, MODE_COMPRESSED)), 0);
}

// Five labels claiming the largest stream, each with a block at its very end:
// what they cost is the pages blocks land in, not what the labels claim.
TEST_F(Fileproctest, forgedLargestLabelsCostOnlyTheBlocksStored) {
  // `ru_maxrss` is a high-water mark that never falls, so peaks from earlier tests could hide the
  // growth here. A child process gives this measurement a mark of its own.
  const int status = Runinchild([] {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    // Index of the last block, rounding the size up to whole blocks first; a stream of 4000 bytes
    // would give 45 - 1 = 44.
    const std::uint32_t last = (MAX_INPUT_BYTES + DATA_BYTES - 1) / DATA_BYTES - 1;
    for (int i = 0; i < NFILE; i++) {
      const std::string name = "forged" + std::to_string(i);
      const int slot = Startnextpage(Superblock(name.c_str(), MAX_INPUT_BYTES, 900 * 50, 100, MODE_COMPRESSED, 1, 5));
      if (slot != i) return 1;
      t_block b{};
      b.addr = last * DATA_BYTES;
      if (Addblock(b, slot) != 0) return 2;
      Finishpage(slot, 2, 0, 0);
    }
    ::getrusage(RUSAGE_SELF, &after);
    const long grownkib = after.ru_maxrss - before.ru_maxrss;
    std::printf("peak resident memory grew by %ld KiB\n", grownkib);
    // Flushed by hand, because a process that ends through `_exit` loses what stdio still buffers.
    std::fflush(stdout);
    // Linux reports `ru_maxrss` in KiB, so the limit is 100 MiB for the five files together. Code
    // that fills or scans a whole buffer when opening or finishing a page would bring its memory
    // in and show up here.
    return grownkib < 100 * 1024 ? 0 : 3;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: slot refused, 2: block refused, 3: 100 MB or more";
}

}  // namespace
}  // namespace gs::test
