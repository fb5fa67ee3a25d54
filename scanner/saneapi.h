#pragma once
// The SANE library, loaded at run time so that the program starts and decodes
// bitmap files on a machine without it. Every entry point the scanner uses is
// resolved up front: a library that lacks one is not used at all.

#include <sane/sane.h>

namespace gs {

/// The entry points of libsane. A test may put stand-ins in after loading.
struct t_saneapi {
  SANE_Status (*init)(SANE_Int* version, SANE_Auth_Callback authorize);
  void (*exit)();
  SANE_Status (*get_devices)(const SANE_Device*** list, SANE_Bool local_only);
  SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle);
  void (*close)(SANE_Handle handle);
  const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle handle, SANE_Int option);
  SANE_Status (*control_option)(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                SANE_Int* info);
  SANE_Status (*get_parameters)(SANE_Handle handle, SANE_Parameters* params);
  SANE_Status (*start)(SANE_Handle handle);
  SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
  void (*cancel)(SANE_Handle handle);
};

/// The entry points in use; all null while the library is not loaded.
t_saneapi& Saneapi();

/// The library file dlopen looks for: "libsane.so.1" unless a test names
/// another (one that is missing, or one without the entry points). The
/// environment variable GLYPHSAFE_SANE_LIBRARY, a plain file name, does the
/// same for a whole program.
extern const char* sanelibraryname;

/// Loads the library and resolves every entry point. Returns true when all
/// were found; otherwise unloads it again, leaves every entry point null and
/// returns false. Loading twice keeps the first load.
bool Loadsanelibrary();

/// Unloads the library and clears the entry points.
void Unloadsanelibrary();

/// True while the library is loaded.
bool Sanelibraryloaded();

}  // namespace gs
