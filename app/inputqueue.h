#pragma once
// Files waiting to be encoded or decoded, oldest first. The main loop starts
// the oldest one whenever no job runs. Main thread only.

namespace gs {

inline constexpr int QUEUE_ENTRIES = 128;
inline constexpr int QUEUE_ENCODE = 0;  // a file to encode and print
inline constexpr int QUEUE_DECODE = 1;  // a bitmap to decode

/// Appends `path` with its kind. Returns 0, or -1 after
/// Reporterror("Input queue full") when 128 wait, or after
/// Reporterror("File name too long") for a path of 260 characters or more
/// (cut, it could name another file).
int Addfiletoqueue(const char* path, int kind);
/// Takes the oldest entry: copies its path into `buffer` (at least 260 bytes)
/// and returns its kind, or returns -1 when the queue is empty.
int Getfilefromqueue(char* buffer);
/// Drops every waiting entry (the Stop command).
void Clearqueue();
/// Number of entries that can still be added.
int Getqueuefreecount();

}  // namespace gs
