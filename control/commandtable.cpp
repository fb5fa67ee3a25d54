/*
 * Holds the command set of the control interface as constant data: for each command its name, its
 * handler, and the texts and parameter rows that describe it. Findcommand leads from a request's
 * name to its row, and through the row to the handler; Commandtable gives the whole list to code
 * that goes through it. The handlers take only the parsed request, so types, limits and defaults
 * written here don't reach them through the call. A change to a row therefore needs a look at its
 * handler, and the other way round.
 */
#include "control/commandtable.h"

#include "control/commands.h"

namespace gs {
namespace {

// Designated initializers must follow the order in which t_paramrow declares its fields, so a new
// row keeps the order seen here. limits is a bare JSON member, key and value without braces, and
// must stay valid JSON in that form. No row is required, so a request may name just the settings
// it changes. persist is the exception among them: it isn't a setting but says how far the change
// reaches. The range of recovery_pages fits Recoverychunks, where a negative value selects the
// default and 10 is the cap: setting 2 with 25 pages gives 59 / 10 = 5.
constexpr t_paramrow CONFIG_SET[] = {
    {.name = "dpi", .type = "int",
     .notes = "print raster (dpi); the desktop program's options list one entry per distinct dot-spacing class "
              "(dpi + device px)"},
    {.name = "dotpercent", .type = "int", .limits = R"("range":[10,100])",
     .notes = "dot size percent (arbitrary integers); the desktop program's options list distinct rendered sizes "
              "(device px + % equivalent)"},
    {.name = "compression", .type = "int", .limits = R"("range":[0,9])",
     .notes = "0 none; 1..9 = bzip2 block size (level x 100 KB)"},
    {.name = "redundancy", .type = "int", .limits = R"("range":[2,10])"},
    {.name = "header", .type = "bool"},
    {.name = "border", .type = "bool"},
    {.name = "autosave", .type = "bool"},
    {.name = "bestquality", .type = "bool"},
    {.name = "encryption", .type = "bool"},
    {.name = "opentext", .type = "bool"},
    {.name = "password", .type = "string|null", .notes = "stored for non-interactive encrypt/decrypt; null clears"},
    {.name = "auto_save_path", .type = "string|null",
     .notes = "used by save and by the decoder's own saving (autosave); null restores interactive dialogs"},
    {.name = "margin_units", .type = "int", .limits = R"("enum":[1,2])",
     .notes = "1 = margins in 1/1000 inch, 2 = in 1/100 mm; written to the settings file with persist"},
    {.name = "margin_left", .type = "int", .notes = "in margin_units; affects grid geometry; live"},
    {.name = "margin_right", .type = "int"},
    {.name = "margin_top", .type = "int"},
    {.name = "margin_bottom", .type = "int"},
    {.name = "recovery_pages", .type = "int", .limits = R"("range":[-1,10])",
     .notes = "recovery pages per 10 data pages, rounded up; -1 = 1 for files of 3 pages or more, none for shorter "
              "ones"},
    {.name = "persist", .type = "bool", .defaultvalue = "false",
     .notes = "true = also write the settings now in force to the settings file; otherwise the change holds for "
              "the running program only"},
};

// The geometry follows from the amount of data, so datasize has no default. With compression on,
// the size of the input file is the wrong number to send. Defaults are written as text whatever
// the type, hence "1" for an int.
constexpr t_paramrow GEOM_PLAN[] = {
    {.name = "datasize", .type = "int", .required = true,
     .notes = "data bytes on the page (post-compression size if compression is used)"},
    {.name = "page", .type = "int", .defaultvalue = "1"},
};

// No row is marked required because the command has several forms: mode alone clears the
// placement, cells gives a full permutation, swaps changes the default order. That swaps needs
// datasize is a condition between parameters, which a required flag can't express, so the
// command's summary states it. The type int[2][] is a list of pairs: [[0,5]] exchanges the targets
// of slots 0 and 5.
constexpr t_paramrow GEOM_SET[] = {
    {.name = "datasize", .type = "int"},
    {.name = "mode", .type = "string", .limits = R"("enum":["default"])"},
    {.name = "cells", .type = "int[]"},
    {.name = "swaps", .type = "int[2][]"},
    {.name = "pagesize", .type = "string", .limits = R"("enum":["layout","default"])",
     .notes = "layout = pack pages to the full layout capacity (more data per page; decodes in stock readers)"},
};

// save_to holds for one decode, whereas auto_save_path of config.set is a lasting setting of the
// running program. The default timeout of 300000 ms is 5 minutes.
constexpr t_paramrow DECODE[] = {
    {.name = "file", .type = "string", .required = true,
     .notes = "path to a scan: BMP, PNG, TIFF (every page), JPEG, PNM or PDF (every page)"},
    {.name = "save_to", .type = "string",
     .notes = "file path (or directory) for the decoded output, applied if THIS decode completes the file; for "
              "this decode only"},
    {.name = "timeout_ms", .type = "int", .defaultvalue = "300000"},
};

// Both paths are required, so the command never depends on a dialog for them. The default timeout,
// 900000 ms, is 15 minutes, three times that of decode. verify is off by default because it
// decodes the written pages again and takes up file slots.
constexpr t_paramrow ENCODE[] = {
    {.name = "file", .type = "string", .required = true},
    {.name = "out", .type = "string", .required = true,
     .notes = "output path pattern; multiple pages become NAME_0001.bmp..., a directory uses the input basename"},
    {.name = "timeout_ms", .type = "int", .defaultvalue = "900000"},
    {.name = "verify", .type = "bool", .defaultvalue = "false",
     .notes = "decode the pages written and reply verify.restored: whether they give back the file byte for byte "
              "(needs free file slots)"},
};

// confirm is required because printed paper can't be taken back; an agreement left out should not
// pass for one given.
constexpr t_paramrow PRINT[] = {
    {.name = "file", .type = "string", .required = true},
    {.name = "confirm", .type = "bool", .required = true},
};

// Slot numbers come from the reply to status, so a client asks for that first.
constexpr t_paramrow SAVE[] = {
    {.name = "slot", .type = "int", .required = true, .notes = "see status.files[].slot"},
    {.name = "file", .type = "string", .required = true},
};

// Takes the same slot numbers as save. Discarding loses decoded data that may not have been saved,
// hence the required confirm.
constexpr t_paramrow DISCARD[] = {
    {.name = "slot", .type = "int", .required = true},
    {.name = "confirm", .type = "bool", .required = true},
};

// timeout_ms has no defaultvalue because leaving it out means no time limit, which no number could
// say; the note tells it in words.
constexpr t_paramrow WATCH[] = {
    {.name = "wait", .type = "bool", .defaultvalue = "false",
     .notes = "with no job running: say event waiting at once, then wait for the next job to start"},
    {.name = "timeout_ms", .type = "int", .notes = "stop watching after this long (default: when the job ends)"},
};

// Neither row is required, since they are two ways to the same choice: a device named by the
// client, or one picked by the user at the window.
constexpr t_paramrow SCAN_SOURCE[] = {
    {.name = "source", .type = "string", .notes = "SANE device name from scan.list (case is ignored)"},
    {.name = "interactive", .type = "bool", .notes = "true = let the user choose from the list at the window"},
};

// The bounds of dpi stand in the notes and not in limits, so a client that reads only limits won't
// see them. A request for 600 is taken as 200, one for 20 as 50. The default timeout is 2 minutes.
constexpr t_paramrow SCAN_PREVIEW[] = {
    {.name = "out", .type = "string", .required = true, .notes = "path for the preview BMP"},
    {.name = "dpi", .type = "int", .defaultvalue = "75", .notes = "clamped 50-200"},
    {.name = "timeout_ms", .type = "int", .defaultvalue = "120000"},
};

// The four frame_* values count only together, a rule the required flag can't express: marking
// each as required would forbid a scan without a frame. The note on the last one therefore speaks
// for all four. ui defaults to true, yet by the command's summary giving dpi, pixeltype, a frame
// or save_raw also selects the headless way.
constexpr t_paramrow SCAN[] = {
    {.name = "ui", .type = "bool", .defaultvalue = "true",
     .notes = "true = ask for resolution, mode and area at the window"},
    {.name = "dpi", .type = "int", .defaultvalue = "240", .notes = "used when headless"},
    {.name = "pixeltype", .type = "string", .notes = "bw|gray|rgb (default gray)"},
    {.name = "frame_left", .type = "float"},
    {.name = "frame_top", .type = "float"},
    {.name = "frame_right", .type = "float"},
    {.name = "frame_bottom", .type = "float", .notes = "frame_* = scan area in inches; all four required together"},
    {.name = "save_raw", .type = "string", .notes = "also write the scanned picture to this BMP file before decoding"},
    {.name = "timeout_ms", .type = "int", .defaultvalue = "300000"},
};

// Closing ends the program for its user at the window as well, so it takes an explicit confirm
// like print and discard.
constexpr t_paramrow QUIT[] = {
    {.name = "confirm", .type = "bool", .required = true},
};

// Stands below the parameter arrays because its rows refer to them; a row without params describes
// a command that takes none. Names must be unique, as Findcommand stops at the first match. Each
// example repeats the row's name as its "cmd", so renaming a command means changing both. notename
// is the key for notetext and differs between geom.plan and geom.set. The slot formula of
// geom.plan, for r = 4 and ns = 3: superblocks in slots 0..4, data from 5 to 5 + 2 * 4 + 3 = 16,
// recovery from 5 + 3 * 4 = 17.
constexpr t_commandrow COMMANDS[] = {
    {.name = "ping", .handler = c_ping, .summary = "liveness check", .example = R"({"cmd":"ping"})"},
    {.name = "version", .handler = c_version, .summary = "app and protocol version"},
    {.name = "help", .handler = c_help, .summary = "every command by name, and how to reach the server"},
    {.name = "describe", .handler = c_describe, .summary = "this machine-readable manifest"},
    {.name = "status", .handler = c_status,
     .summary = "full state: settings, running job progress, per-file decode statistics, last banner/error text, "
                "whether the window waits for its user"},
    {.name = "qualitymap", .handler = c_qualitymap,
     .summary = "per-block quality map of the most recent decode (0=good, 1..16=bytes corrected by ECC, "
                "17=unreadable, null=no frame/not evaluated; plus unreadable coordinates and counts)"},
    {.name = "config.get", .handler = c_config_get, .summary = "read settings"},
    {.name = "config.set", .handler = c_config_set,
     .summary = "update settings of the running program (applied to the next operation; written to the settings "
                "file only with persist:true); values out of range are clamped (notes in 'adjusted', each change "
                "in 'adjustments'), keys not taken are listed in 'rejected'",
     .params = CONFIG_SET},
    {.name = "geom.plan", .handler = c_geom_plan,
     .summary = "compute page block-geometry for a given data size (nx, rows, nstring, layout cell count, page "
                "count) and return the DEFAULT slot->cell mapping",
     .params = GEOM_PLAN, .notename = "note_slots",
     .notetext = "slots 0..r: superblocks; then data (r+1)+i*r+j; then recovery (r+1)+ns*r+i"},
    {.name = "geom.set", .handler = c_geom_set,
     .summary = "set or clear a CUSTOM block placement (encoder-side only; decoders are position-independent). "
                "mode:'default' clears; cells:[L ints] = slot->cell permutation; swaps:[[a,b],...] exchanges two "
                "slots' targets on top of the default order (requires datasize)",
     .params = GEOM_SET, .notename = "note",
     .notetext = "applies to encoded pages whose layout length matches; see status.block_geometry; not persisted "
                 "across restarts; fill cells (index >= layout length) stay as superblock copies"},
    {.name = "decode", .handler = c_decode,
     .summary = "read one scan file (every page of a multi-page TIFF or PDF) as File > Open bitmap does; "
                "optionally save the file when it becomes complete; response includes geometry internals + "
                "per-block quality_map and the outcome (restored, page_read, page_failed, incomplete, stopped)",
     .params = DECODE, .example = R"({"cmd":"decode","file":"/home/user/scans/page1.bmp","save_to":"/home/user/out/"})"},
    {.name = "encode", .handler = c_encode,
     .summary = "encode a file into Glyphsafe bitmap pages (as File > Save to bitmap does); the outcome is "
                "written, partly_written, stopped or failed",
     .params = ENCODE, .example = R"({"cmd":"encode","file":"/home/user/data/notes.txt","out":"/home/user/out/notes.bmp"})"},
    {.name = "print", .handler = c_print,
     .summary = "send a file to the default printer (physical! requires confirm); the outcome is written, "
                "partly_written, stopped or failed",
     .params = PRINT, .example = R"({"cmd":"print","file":"/home/user/data/notes.txt","confirm":true})"},
    {.name = "save", .handler = c_save,
     .summary = "save a complete decoded file from a decoder slot to disk (bypasses the Save dialog)",
     .params = SAVE, .example = R"({"cmd":"save","slot":0,"file":"/home/user/out/restored.bin"})"},
    {.name = "stop", .handler = c_stop,
     .summary = "abort the running decode, encode or print job (same as the Stop button); waits for idle",
     .example = R"({"cmd":"stop"})"},
    {.name = "discard", .handler = c_discard,
     .summary = "discard the decoded data of a file slot (same as the Discard button; requires confirm)",
     .params = DISCARD, .example = R"({"cmd":"discard","slot":0,"confirm":true})"},
    {.name = "watch", .handler = c_watch,
     .summary = "stream the running job on this connection: one line per progress change (event progress: "
                "state, percent, message), per page (event page: slot, page, blocks, rempages; or pages_written "
                "while encoding) and per file event (event file: started, complete, closed), each in the reply "
                "envelope; the last line, once no job runs, has event end with the files; with no job running "
                "one line with watching:false",
     .params = WATCH, .example = R"({"cmd":"watch"})"},
    {.name = "scan.list", .handler = c_scan_list,
     .summary = "list the SANE scanner devices on this machine (name, vendor, model, type) and the default one"},
    {.name = "scan.source", .handler = c_scan_source,
     .summary = "select the scanner device (as File > Select source does): by its SANE name, or interactively",
     .params = SCAN_SOURCE, .example = R"({"cmd":"scan.source","source":"genesys:libusb:001:004"})"},
    {.name = "scan.preview", .handler = c_scan_preview,
     .summary = "headless low-res full-bed preview to a BMP file (for external auto-crop analysis)",
     .params = SCAN_PREVIEW, .example = R"({"cmd":"scan.preview","out":"/home/user/bed.bmp"})"},
    {.name = "scan", .handler = c_scan,
     .summary = "scan a page with the selected SANE device and decode it; default = ask for the settings at the "
                "window; with ui:false (or dpi/pixeltype/frame/save_raw set) = headless with pinned settings",
     .params = SCAN,
     .example = R"({"cmd":"scan","ui":false,"dpi":240,"pixeltype":"gray","frame_left":0.5,"frame_top":0.5,"frame_right":8.0,"frame_bottom":10.5})"},
    {.name = "scan.close", .handler = c_scan_close,
     .summary = "close the scanner device in use (the selected one stays selected)"},
    {.name = "quit", .handler = c_quit, .summary = "close the application (requires confirm)", .params = QUIT},
};

}  // namespace

// A view of the constant array, not a copy: it stays valid as long as the program runs and lists
// the commands in the order written above.
std::span<const t_commandrow> Commandtable() { return COMMANDS; }

// Returns a pointer into the constant table, which the caller neither frees nor changes, or null
// for a name not in it, the empty name included. The caller must test for null before using the
// handler.
const t_commandrow* Findcommand(std::string_view name) {
  for (const t_commandrow& row : COMMANDS) {
    // Compares the whole name, case included: "scan" doesn't match "scan.list", and "Ping" finds
    // nothing. A linear search is enough for a table this short.
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace gs
