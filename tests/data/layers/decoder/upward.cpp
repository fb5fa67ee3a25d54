// A decoder file reaching up into the main loop.
#include "app/mainloop.h"
