#pragma once

namespace gs {

/// True while the decoding or the encoding job has a step other than 0.
bool Jobactive();

}  // namespace gs
