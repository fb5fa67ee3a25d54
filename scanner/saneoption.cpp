/*
 * Gives named access to the options of an open device and hides whether a number is stored as an
 * integer or in fixed point. Findoption turns a name into an index and descriptor, and the setters
 * start from it, check type and state, and then call the device through the table in Saneapi.
 * Numeric writes are read back and judged by Withinstep, while string writes rely on the device's
 * status. The library has to be loaded first; without it Findoption finds nothing, and the setters
 * refuse.
 */
#include "scanner/saneoption.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "scanner/saneapi.h"

namespace gs {
namespace {

// Fixed-point words carry 16 fraction bits, so the word 98304 reads as 1.5.
double Fromword(const SANE_Option_Descriptor* d, SANE_Word w) {
  return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

SANE_Word Toword(const SANE_Option_Descriptor* d, double v) {
  // Clamp first: a value beyond the word's range is the device's to refuse,
  // not an undefined conversion.
  const double limit = d->type == SANE_TYPE_FIXED ? 32767.0 : 2147483647.0;
  // For a fixed option 40000 becomes 32767, whose scaled word 2147418112 still fits in 32 bits.
  // Setnumber compares the value read back with the unclamped number, so the clamp itself does not
  // pass for success.
  v = std::fmax(-limit, std::fmin(limit, v));
  return d->type == SANE_TYPE_FIXED ? static_cast<SANE_Word>(std::lround(v * (1 << SANE_FIXED_SCALE_SHIFT)))
                                    : static_cast<SANE_Word>(std::lround(v));
}

// The size check guarantees at least one whole word, which Getnumber and Setnumber rely on for
// their buffers.
bool Numeric(const SANE_Option_Descriptor* d) {
  return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size >= static_cast<SANE_Int>(sizeof(SANE_Word));
}

// How far the device may round a value and still count as taking it.
bool Withinstep(const SANE_Option_Descriptor* d, double want, double got) {
  // Half a unit covers the rounding of a fractional wish to an integer option; two fraction steps
  // cover the conversion to fixed point.
  const double exact = d->type == SANE_TYPE_FIXED ? 2.0 / (1 << SANE_FIXED_SCALE_SHIFT) : 0.5;
  const double diff = std::fabs(got - want);
  if (diff <= exact) return true;
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
    const double quant = Fromword(d, d->constraint.range->quant);
    // With a quantum of 25 on an integer option, 310 answered by 300 is off by 10 and passes,
    // since up to 25.5 is allowed. A quantum of 0 leaves just the exact match above.
    return quant > 0 && diff <= quant + exact;
  }
  if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
    // The neighbour of `got` on the side of `want`: rounding to the nearest
    // entry stays within that gap, clamping beyond the last entry does not.
    const SANE_Word* list = d->constraint.word_list;
    // The first word of a SANE word list is its length, so entries start at index 1.
    const SANE_Word n = list[0];
    double gap = -1;
    for (SANE_Word i = 1; i <= n; i++) {
      const double v = Fromword(d, list[i]);
      // In the list 100, 200, 300, 600, a wish of 250 answered by 300 looks below 300, finds 200
      // and a gap of 100, and the difference of 50 passes. A wish of 1200 answered by 600 finds no
      // entry above, so the gap stays -1 and the value counts as refused.
      const bool beyond = want > got ? v > got : v < got;
      if (beyond && (gap < 0 || std::fabs(v - got) < gap)) gap = std::fabs(v - got);
    }
    return gap > 0 && diff <= gap;
  }
  return false;
}

}  // namespace

std::optional<t_saneoption> Findoption(SANE_Handle h, std::string_view name) {
  const t_saneapi& api = Saneapi();
  if (api.get_option_descriptor == nullptr) return std::nullopt;
  // Option 0 holds the number of options, itself included, which is why the search runs from 1 to
  // below count.
  const SANE_Option_Descriptor* first = api.get_option_descriptor(h, 0);
  SANE_Int count = 0;
  if (first == nullptr || first->type != SANE_TYPE_INT ||
      api.control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
    return std::nullopt;
  }
  for (SANE_Int i = 1; i < count; i++) {
    const SANE_Option_Descriptor* d = api.get_option_descriptor(h, i);
    // Descriptors may lack a name, so the null check must come before the comparison. With
    // duplicate names the lowest index wins.
    if (d != nullptr && d->name != nullptr && name == d->name) return t_saneoption{i, d};
  }
  return std::nullopt;
}

bool Settable(const t_saneoption& o) { return SANE_OPTION_IS_ACTIVE(o.desc->cap) && SANE_OPTION_IS_SETTABLE(o.desc->cap); }

std::optional<double> Getnumber(SANE_Handle h, const t_saneoption& o) {
  if (!Numeric(o.desc) || !SANE_OPTION_IS_ACTIVE(o.desc->cap)) return std::nullopt;
  // The device fills in the option's full size, not just the first word, so the buffer covers it;
  // the extra word makes up for a size that is not a multiple of the word size.
  std::vector<SANE_Word> words(static_cast<std::size_t>(o.desc->size) / sizeof(SANE_Word) + 1, 0);
  if (Saneapi().control_option(h, o.index, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD) {
    return std::nullopt;
  }
  return Fromword(o.desc, words[0]);
}

bool Setnumber(SANE_Handle h, std::string_view name, double want) {
  const std::optional<t_saneoption> o = Findoption(h, name);
  // The finite check has to come before Toword: fmin ignores a NaN, so one would be sent as the
  // upper limit.
  if (!o || !Numeric(o->desc) || !Settable(*o) || !std::isfinite(want)) return false;
  // An option may hold several words (a vector); every word gets the value.
  std::vector<SANE_Word> words(static_cast<std::size_t>(o->desc->size) / sizeof(SANE_Word), Toword(o->desc, want));
  SANE_Int info = 0;
  if (Saneapi().control_option(h, o->index, SANE_ACTION_SET_VALUE, words.data(), &info) != SANE_STATUS_GOOD) {
    return false;
  }
  // Setting may have reloaded the descriptors.
  const std::optional<t_saneoption> now = Findoption(h, name);
  if (!now) return false;
  // Judged against the fresh descriptor, because its range or list may differ from the one before
  // the write.
  const std::optional<double> got = Getnumber(h, *now);
  return got && Withinstep(now->desc, want, *got);
}

bool Setstring(SANE_Handle h, std::string_view name, const char* value) {
  const std::optional<t_saneoption> o = Findoption(h, name);
  if (!o || o->desc->type != SANE_TYPE_STRING || !Settable(*o) || o->desc->size <= 0) return false;
  std::vector<char> text(static_cast<std::size_t>(o->desc->size) + 1, '\0');
  // The option's size includes the terminating zero, so a size of 8 takes at most seven
  // characters. Longer text is refused, not cut.
  if (std::strlen(value) >= static_cast<std::size_t>(o->desc->size)) return false;
  std::strcpy(text.data(), value);
  SANE_Int info = 0;
  return Saneapi().control_option(h, o->index, SANE_ACTION_SET_VALUE, text.data(), &info) == SANE_STATUS_GOOD;
}

std::vector<std::string> Liststrings(const t_saneoption& o) {
  std::vector<std::string> out;
  if (o.desc->type != SANE_TYPE_STRING || o.desc->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
  for (const SANE_String_Const* s = o.desc->constraint.string_list; s != nullptr && *s != nullptr; s++) {
    out.emplace_back(*s);
  }
  return out;
}

std::vector<double> Listnumbers(const t_saneoption& o) {
  std::vector<double> out;
  const SANE_Option_Descriptor* d = o.desc;
  if (!Numeric(d)) return out;
  if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
    for (SANE_Word i = 1; i <= d->constraint.word_list[0]; i++) out.push_back(Fromword(d, d->constraint.word_list[i]));
  } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
    out.push_back(Fromword(d, d->constraint.range->min));
    out.push_back(Fromword(d, d->constraint.range->max));
  }
  return out;
}

void Setoptionlist(SANE_Handle h, std::string_view list) {
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    const std::string_view item = list.substr(0, end);
    // Advances before the checks below, so that a continue cannot loop on the same item. Without a
    // further semicolon the rest becomes empty and the loop ends.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    const std::size_t eq = item.find('=');
    // Skips empty items and those without a name, as in ";;" or "=x". The split is at the first
    // equals sign, so a value may contain more of them, but never a semicolon.
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string_view name = item.substr(0, eq);
    const std::string value(item.substr(eq + 1));
    // Looked up for each pair in turn, so an earlier pair can activate an option that a later one
    // sets; the order of the list matters.
    const std::optional<t_saneoption> o = Findoption(h, name);
    if (!o || !Settable(*o)) continue;
    if (o->desc->type == SANE_TYPE_STRING) {
      Setstring(h, name, value.c_str());
    } else if (o->desc->type == SANE_TYPE_BOOL) {
      SANE_Bool b;
      if (value == "yes" || value == "true" || value == "1") {
        b = SANE_TRUE;
      } else if (value == "no" || value == "false" || value == "0") {
        b = SANE_FALSE;
      } else {
        continue;
      }
      SANE_Int info = 0;
      Saneapi().control_option(h, o->index, SANE_ACTION_SET_VALUE, &b, &info);
    } else if (Numeric(o->desc)) {
      double v = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // The whole text must be a number: "300" is set, "300dpi" is skipped.
      if (ec == std::errc() && ptr == value.data() + value.size()) Setnumber(h, name, v);
    }
  }
}

}  // namespace gs
