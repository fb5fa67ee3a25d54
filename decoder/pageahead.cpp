#include "decoder/pageahead.h"

#include <system_error>
#include <utility>
#include <vector>

#include "base/workerpool.h"
#include "decoder/bitmapinput.h"
#include "decoder/cellbatch.h"
#include "decoder/qualitymap.h"

namespace gs {

namespace {

// `to` takes the memory of `from`, emptied, when it has none of its own.
template <typename T>
void Reusememory(std::vector<T>& to, std::vector<T>& from) {
  if (to.capacity() != 0) return;
  from.clear();
  to = std::move(from);
}

}  // namespace

t_pageahead::~t_pageahead() {
  if (thread_.joinable()) thread_.join();
}

void t_pageahead::Readandsearch() {
  const t_statushold hold(said_);
  {
    const t_loadinto into(page_, &spare_);
    started_ = read_();
  }
  t_greypixels().swap(spare_);  // not taken: given back
  cleared_ = started_ == 0 && page_.step == 1;
  if (!cleared_) return;
  page_.step = 2;
  while (page_.step >= 2 && page_.step <= 5) Nextdataprocessingstep(page_);
}

void t_pageahead::Start(std::function<int()> read) {
  if (thread_.joinable()) thread_.join();
  Freeprocdata(page_);
  page_ = t_procdata{};
  said_.clear();
  read_ = std::move(read);
  started_ = -1;
  cleared_ = false;
  holding_ = true;
  if (Workerthreads() <= 1) {
    Readandsearch();  // one thread does all the work, page after page
    return;
  }
  try {
    thread_ = std::jthread([this] { Readandsearch(); });
  } catch (const std::system_error&) {
    Readandsearch();  // no thread to be had: read now, reported in its turn all the same
  }
}

int t_pageahead::Take(t_procdata& pd) {
  if (thread_.joinable()) thread_.join();
  // The job's image goes to the next page read, its pages already in place,
  // and its cell records to the page taken over, which sizes them again
  // when its cells are laid out (fresh memory would cost a page fault every
  // 4 KiB on this thread while the workers wait).
  Cancelcellbatch(pd);  // no reader writes into the records moved below
  spare_ = std::move(pd.data);
  std::vector<t_block> blocks = std::move(pd.blocklist);
  std::vector<t_secondcell> second = std::move(pd.secondcells);
  Freeprocdata(pd);
  pd = std::move(page_);
  Reusememory(pd.blocklist, blocks);
  Reusememory(pd.secondcells, second);
  page_ = t_procdata{};
  holding_ = false;
  read_ = nullptr;
  if (cleared_) {
    Initqualitymap(0, 0);
    Displayblockimage(nullptr, 0, 0, 0, nullptr);
  }
  Replaystatus(said_);
  said_.clear();
  return started_;
}

}  // namespace gs
