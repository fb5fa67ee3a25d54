#pragma once
// The few calls through which the jobs reach whatever front end is running:
// the desktop program installs Qt versions, the CLI terminal versions, the
// headless program answers from the control interface's presets. An empty hook
// means "no such window": the core then only keeps its own state.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace gs {

struct t_data;
struct t_procdata;
struct t_fproc;

/// What saving a file does when its name is already taken.
enum class Existingfile {
  refuse,    // keep the file there, save nothing, say so
  replace,   // the user chose this very name: replace the file
  nextfree,  // save under the next free name, "report (1).txt"
};

struct t_shellhooks {
  /// The status line: text and percent (0 none, 1..100 progress, -1 error).
  std::function<void(const char* text, int percent)> showstatus;
  /// The button bar: called whenever a job starts, ends or the scanner state
  /// changes; the front end asks the job state itself.
  std::function<void()> updatebuttons;
  /// Asks for a password into `out` (room for 32 characters and a terminator);
  /// `confirm` asks twice. Returns 0 when given, non-zero when cancelled.
  std::function<int(bool confirm, char* out)> askpassword;
  /// Asks where to save a restored file called `name`; writes the path into
  /// `out` (260 bytes). Returns 0 when chosen, non-zero when cancelled.
  std::function<int(const char* name, char* out)> askoutfile;
  /// What a save does with a file already under the name askoutfile gave. A
  /// save dialog that asked the user sets replace (the user chose that very
  /// name); the CLI refuses unless told to overwrite. A front end may change
  /// it with each answer. Unset, nothing is replaced: the next free name.
  Existingfile askoutfileexisting = Existingfile::nextfree;
  /// The quality map changed: one cell, or the whole map when x and y are -1.
  std::function<void(int x, int y)> qualitymapchanged;
  /// Shows one block in the block view; all arguments null or 0 clear it.
  std::function<void(const t_procdata* pd, int x, int y, int result, const t_data* block)> displayblockimage;
  /// Takes a restored file instead of the usual save (a front end that
  /// writes it to a pipe or unpacks it): `name` is the stored name made safe,
  /// `content` the file. Returns 0 when it took the file (`savedas` then says
  /// where it went, for `outfile`), -1 when that failed (after one report),
  /// 1 to let the usual save go ahead. Unset: the usual save.
  std::function<int(const char* name, std::span<const std::uint8_t> content, std::uint64_t modified, int attributes,
                    std::string& savedas)>
      saverestored;
  /// A file slot started, changed or was freed.
  std::function<void(int slot, const t_fproc* fp)> updatefileinfo;
};

/// The hooks of the running front end; empty until one installs them.
t_shellhooks& Shellhooks();

}  // namespace gs
