#pragma once
// Reply pieces that several commands share. Each appends to the reply being
// built on this thread (responsewriter.h) and reads only the snapshot it is
// given, never the application's globals, so that all members of one reply
// come from one moment of the main loop.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "app/snapshot.h"

namespace gs {

/// `"settings":{"dpi":200,...,"password_set":false,"auto_save_path":"",
/// "margin_units":1,...,"margin_bottom":500}`. The password itself is never
/// in a snapshot, so it can never be written.
void append_settings(const t_snapshot& s);

/// The members of the scanner state, without braces:
/// `"state":1,"selected":"...","named_override":"..."`.
void append_twain(const t_snapshot& s);

/// The `ndata` of every slot, or -1 for a slot not in use: what the decode
/// command notes before a page so that append_files can report each slot's
/// growth.
std::array<int, NFILE> Slotndata(const t_snapshot& s);

/// `"files":[{...},...]`: one object per slot in use, in slot order. With
/// `before` (five entries from Slotndata) every object also has
/// "ndata_delta", the blocks the slot gained since (a negative entry counts
/// as 0); an empty span leaves the member out. Names are shown as printable
/// ASCII: every `"`, backslash and byte outside 0x20..0x7E becomes '.'.
/// Each also has the file's "blocks" and its "missing_pages".
void append_files(const t_snapshot& s, std::span<const int> before = {});

/// `"geometry":{"nposx":...,"maxdotsize":...}`: the grid the decoder found
/// on the last page. A value that is not finite is written as null.
void append_geometry(const t_snapshot& s);

/// `"page":{"ngood":...,"maxdotsize":...},` (with the trailing comma): the
/// figures of the page the decoder worked on last; `extra`, more members,
/// is written as it is before the closing brace.
void append_page(const t_decodeview& d, std::string_view extra = {});

/// `"message":{"kind":1,"text":"..."}`: the last status text.
void append_message();

/// `"quality_map":{...}`, or `"quality_map":null` while no page has a map:
/// the map of the most recent decode, copied out under its lock and written
/// whole whatever its size.
void append_quality_map();

}  // namespace gs
