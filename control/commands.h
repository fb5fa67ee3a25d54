#pragma once
// The command handlers of the control interface. Each is called on a
// connection thread with the parsed request object and writes exactly one
// reply into that thread's reply buffer.

namespace gs {

struct jv;

// Informational and settings commands.
void c_ping(const jv& request);
void c_version(const jv& request);
void c_help(const jv& request);
void c_describe(const jv& request);
void c_status(const jv& request);
void c_config_get(const jv& request);
void c_config_set(const jv& request);

// Job commands.
void c_decode(const jv& request);
void c_encode(const jv& request);
void c_print(const jv& request);
void c_save(const jv& request);
void c_stop(const jv& request);
void c_discard(const jv& request);
void c_quit(const jv& request);
void c_watch(const jv& request);

// Scanner commands.
void c_scan_list(const jv& request);
void c_scan_source(const jv& request);
void c_scan_preview(const jv& request);
void c_scan(const jv& request);
void c_scan_close(const jv& request);

// Geometry and quality-map commands.
void c_qualitymap(const jv& request);
void c_geom_plan(const jv& request);
void c_geom_set(const jv& request);

}  // namespace gs
