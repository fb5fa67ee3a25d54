/*
 * Builds a completion script as text from the option tables the commands parse with, so a new
 * option shows up without a change here. Completionscript picks the shell and gives an empty
 * string for an unknown one. Both builders walk Commands, but the words offered in first place are
 * written out in each script, so a new command must be added there too.
 */
#include "cli/completion.h"

#include <cctype>
#include <span>
#include <vector>

#include "cli/commands.h"

namespace gs::cli {
namespace {

struct t_command {
  const char* name;
  std::span<const option> options;
};

std::vector<t_command> Commands() { return {{"encode", Encodeoptions()}, {"decode", Decodeoptions()}}; }

// Values outside 1 to 127 mark options with a long form only; the range check also keeps isalnum
// within the arguments it accepts.
bool Hasshort(const option& o) { return o.val > 0 && o.val < 128 && std::isalnum(o.val) != 0; }

// Every spelling of the options, and those of them that take a value.
void Spellings(std::span<const option> options, std::string& all, std::string& valued) {
  // The span must leave out the all-zero end row, whose null name cannot be made into a string.
  for (const option& o : options) {
    const std::string name = std::string("--") + o.name;
    all += name + " ";
    if (o.has_arg == required_argument) valued += name + " ";
    if (!Hasshort(o)) continue;
    const std::string letter = std::string("-") + static_cast<char>(o.val);
    // Long names that share a letter list it once. The space after each word ends it, so the
    // search finds "-o " but not the start of "--output ".
    if (all.find(letter + " ") != std::string::npos) continue;
    all += letter + " ";
    if (o.has_arg == required_argument) valued += letter + " ";
  }
}

std::string Bash() {
  std::string s =
      "# bash completion for glyphsafe-cli, made from its option tables\n"
      "_glyphsafe_cli() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} opts valued\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "    COMPREPLY=($(compgen -W \"encode decode --help -h --version -V --completion\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case ${COMP_WORDS[1]} in\n";
  for (const t_command& c : Commands()) {
    std::string all, valued;
    Spellings(c.options, all, valued);
    s += std::string("    ") + c.name + ") opts=\"" + all + "\"; valued=\"" + valued + "\" ;;\n";
  }
  // The spaces around $valued and $prev allow whole words only; without them -o would match inside
  // --output. After an option that takes a value, file names are offered.
  s +=
      "    --completion) COMPREPLY=($(compgen -W \"bash zsh\" -- \"$cur\")); return ;;\n"
      "    *) return ;;\n"
      "  esac\n"
      "  case \" $valued \" in\n"
      "    *\" $prev \"*) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _glyphsafe_cli glyphsafe-cli\n";
  return s;
}

std::string Zsh() {
  std::string s =
      "#compdef glyphsafe-cli\n"
      "# zsh completion for glyphsafe-cli, made from its option tables\n"
      "_glyphsafe_cli() {\n"
      "  if (( CURRENT == 2 )); then\n"
      "    _values command encode decode --help -h --version -V --completion\n"
      "    return\n"
      "  fi\n"
      "  local -a opts\n"
      "  case $words[2] in\n";
  for (const t_command& c : Commands()) {
    s += std::string("    ") + c.name + ")\n      opts=(\n";
    for (const option& o : c.options) {
      // The = lets zsh take the value after an equals sign or as the next word, as in
      // --ppi=:value:_files.
      const std::string value = o.has_arg == required_argument ? "=:value:_files" : "";
      s += std::string("        '--") + o.name + value + "'\n";
      if (Hasshort(o)) s += std::string("        '-") + static_cast<char>(o.val) + (value.empty() ? "" : ":value:_files") + "'\n";
    }
    s += "      ) ;;\n";
  }
  // Dropping the first word and lowering CURRENT makes the subcommand look like the command
  // itself, which is what _arguments expects: position 3 becomes 2.
  s +=
      "    --completion) _values shell bash zsh; return ;;\n"
      "    *) return ;;\n"
      "  esac\n"
      "  shift words; (( CURRENT-- ))\n"
      "  _arguments -s $opts '*:file:_files'\n"
      "}\n"
      "_glyphsafe_cli \"$@\"\n";
  return s;
}

}  // namespace

std::string Completionscript(std::string_view shell) {
  if (shell == "bash") return Bash();
  if (shell == "zsh") return Zsh();
  return {};
}

}  // namespace gs::cli
