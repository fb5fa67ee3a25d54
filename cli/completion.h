#pragma once
// Shell completion scripts made from the commands' option tables, so that
// they name every option there is: `glyphsafe-cli --completion bash|zsh`.

#include <string>
#include <string_view>

namespace gs::cli {

/// The completion script for `shell` ("bash" or "zsh"); empty for another.
std::string Completionscript(std::string_view shell);

}  // namespace gs::cli
