#pragma once
// What readers on other threads may see of the application: a copy of the
// state the main thread owns, published by the main loop after every turn that
// did something. Readers take the newest copy and never touch the globals.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileproc/slotcounters.h"

namespace gs {

struct t_settingsview {
  int dpi, dotpercent, compression, redundancy;
  int printheader, printborder, autosave, bestquality, encryption, opentext;
  int marginunits, marginleft, marginright, margintop, marginbottom;
  bool password_set;           // the password itself is never copied
  std::string auto_save_path;  // gs_auto_outfile
  int recoverypages = -1;
};

struct t_scannerview {
  int state = 1;               // twainstate
  std::string selected;        // name of the chosen source
  std::string named_override;  // source named by the control interface
  std::string list;            // sources of the last listing, "|" between
  std::string defaultsource;   // the default source of the last listing
  std::string negotiated;      // token report of the last acquisition
  std::uint32_t rawbytes = 0;  // bytes of the last raw dump, 0 when it failed
};

struct t_geometrystate {
  int geommode, geomlen, geompack, geomapplied, geomskipped;
};

struct t_decodeview {
  int step, posx, posy, nposx, nposy, ngood, nbad, nsuper, orientation;
  std::uint32_t nrestored;
  float blockborder, xpeak, ypeak, xstep, ystep, xangle, yangle, sharpfactor;
  int cmean, cmin, cmax, maxdotsize;
};

struct t_encodeview {
  int step;
  std::uint32_t readsize, origsize, datasize;
  std::uint32_t pageswritten;  // bitmap pages the job has written so far
};

struct t_slotview : t_slotcounters {
  bool used = false;
  bool recoverypages = false;  // another file's recovery pages, held for it
  std::vector<int> missingpages;  // every page still lacking a block
};

struct t_snapshot {
  std::uint64_t serial = 0;  // grows by one with every publication
  // Grows by one with every publication that finds a job running where the one
  // before found none: a job started since, however short.
  std::uint64_t jobsstarted = 0;
  t_settingsview settings{};
  t_scannerview scanner;
  t_geometrystate geometry{};
  t_decodeview decode{};
  t_encodeview encode{};
  t_slotview slots[NFILE]{};
  int lastkind = 0;  // gs_last_kind
  std::string lasttext;
};

/// Main thread: copies the current state into a new snapshot and makes it the
/// one readers get.
void Publishsnapshot();

/// Any thread: the newest published snapshot (an empty one before the first).
std::shared_ptr<const t_snapshot> Takesnapshot();

}  // namespace gs
