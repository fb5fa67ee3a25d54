#include "decoder/cellbatch.h"

#include <utility>
#include <vector>

#include "decoder/recognizebits.h"
#include "decoder/workerpool.h"

namespace gs {

namespace {

// Touched by the job's thread only, except for the slots the tasks fill:
// reads[i] by the task of cell i, readers[w] and started[w] by worker w.
struct t_batch {
  const t_procdata* owner = nullptr;
  t_workerpool* pool = nullptr;
  int first = 0;                    // cell of task 0
  int count = 0;                    // tasks
  int taken = 0;                    // readings handed out
  int lastgood = 0;                 // threshold start when the batch began
  std::vector<t_cellread> reads;    // per task
  std::vector<t_procdata> readers;  // per worker
  std::vector<char> started;        // per worker: its lastgood is set
};

t_batch batch;

// The job without its image and block list, which a reader does not need.
t_procdata Readercopy(t_procdata& pd) {
  std::vector<std::uint8_t> image = std::move(pd.data);
  std::vector<t_block> blocks = std::move(pd.blocklist);
  t_procdata copy = pd;
  pd.data = std::move(image);
  pd.blocklist = std::move(blocks);
  copy.data.clear();
  copy.blocklist.clear();
  copy.shareddata = &pd.data;
  return copy;
}

void Endbatch() {
  batch.owner = nullptr;
  batch.pool = nullptr;
  batch.count = batch.taken = 0;
  std::vector<t_cellread>().swap(batch.reads);
  std::vector<t_procdata>().swap(batch.readers);
  std::vector<char>().swap(batch.started);
}

}  // namespace

void Startcellbatch(t_procdata& pd, int first) {
  if (batch.pool != nullptr) batch.pool->Cancel();
  Endbatch();
  const int cells = pd.nposx * pd.nposy;
  t_workerpool& pool = Decoderpool();
  batch.owner = &pd;
  batch.pool = &pool;
  batch.first = first;
  batch.count = cells > first ? cells - first : 0;
  batch.taken = 0;
  batch.lastgood = lastgood;
  batch.reads.assign(static_cast<std::size_t>(batch.count), t_cellread{});
  const t_procdata copy = Readercopy(pd);
  batch.readers.assign(static_cast<std::size_t>(pool.Size()), copy);
  batch.started.assign(static_cast<std::size_t>(pool.Size()), 0);
  pool.Start(batch.count, [](int index, int worker) {
    t_procdata& reader = batch.readers[static_cast<std::size_t>(worker)];
    if (batch.started[static_cast<std::size_t>(worker)] == 0) {
      Startreaderlastgood(batch.lastgood);
      batch.started[static_cast<std::size_t>(worker)] = 1;
    }
    const int cell = batch.first + index;
    t_cellread& read = batch.reads[static_cast<std::size_t>(index)];
    read.result = Decodeblock(reader, cell % reader.nposx, cell / reader.nposx, &read.block);
    read.lastgood = Threadlastgood();
  });
}

bool Cellbatchactive(const t_procdata& pd) { return batch.owner == &pd && batch.taken < batch.count; }

bool Takecellread(std::chrono::steady_clock::time_point deadline, t_cellread* read) {
  if (batch.pool == nullptr || batch.taken >= batch.count) return false;
  if (!batch.pool->Waitfor(batch.taken, deadline)) return false;
  *read = batch.reads[static_cast<std::size_t>(batch.taken)];
  if (++batch.taken == batch.count) Endbatch();
  return true;
}

void Cancelcellbatch(const t_procdata& pd) {
  if (batch.owner != &pd) return;
  if (batch.pool != nullptr) batch.pool->Cancel();
  Endbatch();
}

}  // namespace gs
