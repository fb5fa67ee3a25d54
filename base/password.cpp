/*
 * Both entry points fill the global password through Obtain: a preset password wins, otherwise the
 * askpassword hook is asked.
 */
#include "base/password.h"

#include "base/settings.h"
#include "base/shellhooks.h"

namespace gs {
namespace {

int Obtain(bool confirm) {
  if (gs_auto_pw_set) {
    Copytext(password, sizeof password, gs_auto_pw);
    return 0;
  }
  auto& hooks = Shellhooks();
  if (!hooks.askpassword || hooks.askpassword(confirm, password) != 0) {
    Fillwipepattern(password);
    return -1;
  }
  // Ends the text whatever the hook wrote.
  password[PASSWORD_CHARS] = '\0';
  return 0;
}

}  // namespace

int Getpassword() { return Obtain(false); }
int Confirmpassword() { return Obtain(true); }

}  // namespace gs
