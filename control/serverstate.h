#pragma once
// The server's settings, shared by its files. Written on the main thread
// before the listener starts, read-only afterwards.

#include <string>

namespace gs {

struct t_serverstate {
  bool enabled = false;
  std::string pipename;  // NAME of the socket
  std::string ctlfile;   // discovery file: from the command line, or chosen at the start
  std::string socketpath;
  bool debug = false;
  std::string debuglog;  // path of the debug log when debug is on
  int idleseconds = 300;  // a connection idle this long is closed
};

t_serverstate& Serverstate();

}  // namespace gs
