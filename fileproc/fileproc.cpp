#include "fileproc/fileproc.h"

namespace gs {

t_fproc fproc[NFILE];

// Placeholder until file slots are built: pages are not filed.
int Startnextpage(const t_superblock&) { return -1; }
int Addblock(const t_block&, int) { return -1; }
int Finishpage(int, int, int, std::uint32_t) { return -1; }
void Closefproc(int) {}

}  // namespace gs
