#pragma once

namespace gs {

/// True while the decoding or the encoding job has a step other than 0.
bool Jobactive();

/// True while a job runs or pages of a multi-page scan wait to be read: the
/// job a client started has not ended yet.
bool Jobpending();

}  // namespace gs
