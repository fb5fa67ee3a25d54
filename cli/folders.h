#pragma once
// Folders on the command line: `encode DIR` keeps the folder as one
// archive, `decode` unpacks such an archive into a new folder.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "cli/stdio.h"

namespace gs::cli {

/// Packs the folder `dir` into an unnamed file in memory (`packed`) and
/// gives the name the pages carry, "NAME.tar". Returns 0, or -1 with `error`.
int Packinput(const std::string& dir, t_stdinfile& packed, std::string& storedname, std::string& error);

/// A saverestored hook that unpacks a folder archive into a new folder and
/// lets every other file be saved as usual. The folder is `folder/NAME`
/// (NAME the stored name without ".tar", numbered "NAME (1)" when taken),
/// or `exact` when that is not empty. Each refused entry is said on stderr.
std::function<int(const char*, std::span<const std::uint8_t>, std::uint64_t, int, std::string&)> Foldersaver(
    const std::string& folder, const std::string& exact);

}  // namespace gs::cli
