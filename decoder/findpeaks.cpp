// The dark-line finder shared by the page grid search and the block reader:
// a regular sequence of dark lines in a brightness profile.
#include <algorithm>
#include <array>
#include <cmath>

#include "decoder/greyimage.h"
#include "decoder/procdata.h"

namespace gs {

namespace {

constexpr int MAX_SAMPLES = 1024;
constexpr int MAX_PEAKS = 32;
constexpr int SAMPLE_LIMIT = 1 << 24;

struct t_peak {
  float pos;
  int height;
};

// Least-squares line through the (k, position) pairs gathered so far.
struct t_fit {
  int n = 0, sk = 0;
  float skk = 0, sp = 0, sh = 0;
  double skp = 0;
  void Add(int ki, int kj, const t_peak& a, const t_peak& b) {
    n += 2;
    sk += ki + kj;
    skk += static_cast<float>(ki * ki + kj * kj);
    sp += a.pos + b.pos;
    skp += static_cast<double>(ki) * a.pos + static_cast<double>(kj) * b.pos;
    sh += static_cast<float>(a.height + b.height);
  }
  void Solve(double* peak, double* pitch) const {
    const double d = static_cast<double>(n) * skk - static_cast<double>(sk) * sk;
    *pitch = (static_cast<double>(n) * skp - static_cast<double>(sk) * sp) / d;
    *peak = (static_cast<double>(sp) * skk - static_cast<double>(sk) * skp) / d;
  }
};

}  // namespace

float Findpeaks(const int* profile, int n, float* peak, float* pitch, float linedepth) {
  if (profile == nullptr || peak == nullptr || pitch == nullptr || n <= 16) return 0;
  const int nn = std::min(n, MAX_SAMPLES);
  // Profiles are grey levels or sums of at most a few thousand of them; the
  // bound keeps the envelope arithmetic of any other input inside int.
  std::array<int, MAX_SAMPLES> h;
  h[0] = std::clamp(profile[0], -SAMPLE_LIMIT, SAMPLE_LIMIT);
  int lo = h[0], hi = h[0];
  for (int i = 1; i < nn; i++) {
    h[i] = std::clamp(profile[i], -SAMPLE_LIMIT, SAMPLE_LIMIT);
    lo = std::min(lo, h[i]);
    hi = std::max(hi, h[i]);
  }
  profile = h.data();
  const int amp = hi - lo;
  const int t = (amp + 16) / 32;

  // Upper envelope falling off by t per sample on both sides; the depth of a
  // sample below it tells how much darker it is than its neighbourhood.
  std::array<int, MAX_SAMPLES> env;
  env[0] = profile[0];
  for (int i = 1; i < nn; i++) env[i] = std::max(env[i - 1] - t, profile[i]);
  for (int i = nn - 2; i >= 0; i--) env[i] = std::max(env[i + 1] - t, env[i]);
  std::array<int, MAX_SAMPLES> depth;
  int dmax = 0;
  for (int i = 0; i < nn; i++) {
    depth[i] = env[i] - profile[i];
    dmax = std::max(dmax, depth[i]);
  }
  // In double the product is exact: 0.75 gives 3 * dmax / 4.
  const double share = std::clamp(static_cast<double>(linedepth), 0.0, 1.0);
  const int lim = std::max(static_cast<int>(static_cast<double>(dmax) * share), 1);

  // A line cut by the start of the profile would give a wrong centre: start
  // after it.
  int i = 0;
  while (i < nn && depth[i] > lim) i++;
  if (i >= nn) return 0;

  std::array<t_peak, MAX_PEAKS> peaks;
  int npeak = 0;
  while (i < nn && npeak < MAX_PEAKS) {
    if (depth[i] <= lim) {
      i++;
      continue;
    }
    long long sw = 0, swi = 0;
    int height = 0;
    for (; i < nn && depth[i] > lim; i++) {
      sw += depth[i] - lim;
      swi += static_cast<long long>(depth[i] - lim) * i;
      height = std::max(height, depth[i]);
    }
    if (i >= nn) break;  // cut by the end of the profile
    const t_peak p = {static_cast<float>(static_cast<double>(swi) / static_cast<double>(sw)), height};
    if (npeak == 0) {
      peaks[npeak++] = p;
    } else {
      // A line far shallower than the previous one is noise; a far deeper one
      // means the previous was.
      const int prev = peaks[npeak - 1].height;
      if (p.height * 8 < prev) continue;
      if (p.height > prev * 8)
        peaks[npeak - 1] = p;
      else
        peaks[npeak++] = p;
    }
  }
  if (npeak < 2) return 0;

  // Only distances below nn are counted and read.
  std::array<int, MAX_SAMPLES> dist;
  std::fill(dist.begin(), dist.begin() + nn, 0);
  int dlo = nn, dhi = -1;  // the distances counted lie in dlo .. dhi
  for (int a = 0; a < npeak; a++)
    for (int b = a + 1; b < npeak; b++) {
      const int d = Truncint(peaks[b].pos - peaks[a].pos);
      if (d >= 0 && d < nn) {
        dist[d]++;
        dlo = std::min(dlo, d);
        dhi = std::max(dhi, d);
      }
    }

  // The period: the distance that, with its tolerance of 1/33, pairs most
  // lines (distances that were not counted are skipped).
  int best = -1, bestsum = 0;
  for (int d = std::max(16, dlo); d <= dhi; d++) {
    if (dist[d] <= 0) continue;
    int s = 0;
    for (int e = d; e <= std::min(d + d / 33, nn - 1); e++) s += dist[e];
    if (s > bestsum) {
      bestsum = s;
      best = d;
    }
  }
  if (best < 0) return 0;

  // Number the paired lines along the sequence and fit position and pitch;
  // pairs at two or more periods are left out, so a missing line costs nothing.
  t_fit fit;
  for (int a = 0; a < npeak; a++)
    for (int b = a + 1; b < npeak; b++) {
      const int d = Truncint(peaks[b].pos - peaks[a].pos);
      if (d < best || d > best + best / 33) continue;
      int ki = 0;
      if (fit.n > 0) {
        double p0 = 0, pp = 0;
        fit.Solve(&p0, &pp);
        ki = pp != 0 ? Truncint((peaks[a].pos - p0 + pp / 2) / pp) : 0;
        ki = std::clamp(ki, -MAX_SAMPLES, MAX_SAMPLES);
      }
      fit.Add(ki, ki + 1, peaks[a], peaks[b]);
    }
  double p0 = 0, pp = 0;
  fit.Solve(&p0, &pp);
  if (!std::isfinite(p0) || !std::isfinite(pp)) return 0;
  *peak = static_cast<float>(p0);
  *pitch = static_cast<float>(pp);
  return fit.sh / static_cast<float>(fit.n);
}

}  // namespace gs
