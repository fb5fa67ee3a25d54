#pragma once
// Reply pieces that several commands share (interim: the full writers come
// with the informational commands).

#include <array>
#include <span>

#include "app/snapshot.h"

namespace gs {

void append_settings(const t_snapshot& s);
void append_twain(const t_snapshot& s);
std::array<int, NFILE> Slotndata(const t_snapshot& s);
void append_files(const t_snapshot& s, std::span<const int> before = {});
void append_geometry(const t_snapshot& s);
void append_quality_map();

}  // namespace gs
