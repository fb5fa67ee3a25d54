#include "decoder/cellbatch.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "decoder/recognizebits.h"
#include "base/workerpool.h"

namespace gs {

namespace {

// A task reads a few cells down one column, so that each window shares most
// rows with the one before (tasks go row block by row block, column by
// column, so the first rows are done first).
constexpr int TASK_ROWS = 4;

// Touched by the job's thread only, except for the slots the tasks fill:
// reads[i] by the task of cell i, readers[w] and started[w] by worker w.
struct t_batch {
  // Atomic, as a page read beside the job asks whether it owns the batch.
  std::atomic<const t_procdata*> owner = nullptr;
  std::shared_ptr<t_workerpool> pool;  // kept while the batch runs on it
  t_workbatch work;
  int first = 0;                    // first cell
  int count = 0;                    // cells
  int nposx = 1;
  int row0 = 0;                     // row of the first cell
  int taken = 0;                    // readings handed out
  int lastgood = 0;                 // threshold start when the batch began
  std::vector<t_cellread> reads;    // per cell from the first
  std::vector<t_procdata> readers;  // per worker
  std::vector<char> started;        // per worker: its lastgood is set
};

t_batch batch;

// The job without its image, block list, kept windows and second-line
// records: a reader reads the job's image and writes the records of its own
// cells into the job's, which the job looks at only once it took them.
t_procdata Readercopy(t_procdata& pd) {
  t_greypixels image = std::move(pd.data);
  std::vector<t_block> blocks = std::move(pd.blocklist);
  std::vector<t_columnwindow> columns = std::move(pd.columns);
  std::vector<t_secondcell> second = std::move(pd.secondcells);
  t_procdata copy = pd;
  pd.data = std::move(image);
  pd.blocklist = std::move(blocks);
  pd.columns = std::move(columns);
  pd.secondcells = std::move(second);
  copy.data.clear();
  copy.blocklist.clear();
  // A reader goes down one column at a time: one kept window is enough.
  copy.columns.assign(1, t_columnwindow{});
  copy.shareddata = &pd.data;
  copy.sharedsecondcells = &pd.secondcells;
  return copy;
}

void Endbatch() {
  batch.work.Cancel();
  batch.owner = nullptr;
  batch.pool.reset();
  batch.count = batch.taken = 0;
  // The readings' slots keep their memory for the next page's batch: fresh
  // memory costs a page fault every 4 KiB on the job's thread, while the
  // workers wait for the batch to start.
  batch.reads.clear();
  std::vector<t_procdata>().swap(batch.readers);
  std::vector<char>().swap(batch.started);
}

}  // namespace

void Startcellbatch(t_procdata& pd, int first) {
  Endbatch();
  const int cells = pd.nposx * pd.nposy;
  batch.pool = Sharedpool();
  t_workerpool& pool = *batch.pool;
  batch.owner = &pd;
  batch.first = first;
  batch.count = cells > first ? cells - first : 0;
  batch.taken = 0;
  batch.lastgood = lastgood;
  batch.reads.assign(static_cast<std::size_t>(batch.count), t_cellread{});
  const t_procdata copy = Readercopy(pd);
  batch.readers.assign(static_cast<std::size_t>(pool.Size()), copy);
  batch.started.assign(static_cast<std::size_t>(pool.Size()), 0);
  batch.nposx = std::max(pd.nposx, 1);
  batch.row0 = first / batch.nposx;
  const int taskrows = (std::max(pd.nposy - batch.row0, 0) + TASK_ROWS - 1) / TASK_ROWS;
  // The cells yield to the short batches of a page searched beside them,
  // which the next page waits for.
  batch.work.Start(pool, batch.count > 0 ? taskrows * batch.nposx : 0, [](int task, int worker) {
    t_procdata& reader = batch.readers[static_cast<std::size_t>(worker)];
    if (batch.started[static_cast<std::size_t>(worker)] == 0) {
      Startreaderlastgood(batch.lastgood);
      batch.started[static_cast<std::size_t>(worker)] = 1;
    }
    const int column = task % batch.nposx;
    const int top = batch.row0 + task / batch.nposx * TASK_ROWS;
    for (int row = top; row < top + TASK_ROWS; row++) {
      const int index = row * batch.nposx + column - batch.first;
      if (index < 0) continue;
      if (index >= batch.count) break;
      t_cellread& read = batch.reads[static_cast<std::size_t>(index)];
      read.start = Threadlastgood();
      read.result = Decodeblock(reader, column, row, &read.block);
      read.lastgood = Threadlastgood();
    }
  }, true);
}

bool Cellbatchactive(const t_procdata& pd) { return batch.owner == &pd && batch.taken < batch.count; }

bool Takecellread(std::chrono::steady_clock::time_point deadline, t_cellread* read) {
  if (batch.pool == nullptr || batch.taken >= batch.count) return false;
  const int cell = batch.first + batch.taken;
  const int task = (cell / batch.nposx - batch.row0) / TASK_ROWS * batch.nposx + cell % batch.nposx;
  if (!batch.work.Waitfor(task, deadline)) return false;
  *read = batch.reads[static_cast<std::size_t>(batch.taken)];
  if (++batch.taken == batch.count) Endbatch();
  return true;
}

void Cancelcellbatch(const t_procdata& pd) {
  if (batch.owner != &pd) return;
  Endbatch();
}

}  // namespace gs
