#include "codec/ecc.h"

#include <array>
#include <cstring>

namespace gs {
namespace {

constexpr int NN = ECC_NN;
constexpr int NROOTS = ECC_ROOTS;
constexpr int FCR = 112;   // first consecutive root, in powers of the code's primitive element
constexpr int PRIM = 11;   // the code's primitive element is alpha^11
constexpr int IPRIM = 116; // 11 * 116 = 1 mod 255
constexpr int A0 = 255;    // log of zero
constexpr unsigned GFPOLY = 0x187;

// alpha[i] = alpha^i for i < 255, alpha[255] = 0; index is its inverse with
// index[0] = 255. exp extends alpha^i to sums of up to four logs so that the
// inner loops need no reduction mod 255 (never index it with A0).
struct Tables {
  std::array<std::uint8_t, 256> alpha{};
  std::array<std::uint8_t, 256> index{};
  std::array<std::uint8_t, 4 * NN> exp{};
  std::array<std::uint8_t, NROOTS + 1> poly{};      // generator, log form
  // rootbits[b][i] = 2^b times the i-th root: x times the root is the sum
  // (xor) of these over the bits b of x, for all roots at once.
  std::array<std::array<std::uint8_t, NROOTS>, 8> rootbits{};
};

constexpr int Modnn(int x) {
  while (x >= NN) x -= NN;
  return x;
}

constexpr Tables Maketables() {
  Tables t{};
  unsigned sr = 1;
  for (int i = 0; i < NN; i++) {
    t.alpha[i] = static_cast<std::uint8_t>(sr);
    t.index[sr] = static_cast<std::uint8_t>(i);
    sr <<= 1;
    if (sr & 0x100) sr ^= GFPOLY;
  }
  t.alpha[NN] = 0;
  t.index[0] = A0;
  for (int i = 0; i < 4 * NN; i++) t.exp[i] = t.alpha[i % NN];

  std::array<std::uint8_t, NROOTS + 1> g{};
  g[0] = 1;
  for (int i = 0, root = FCR * PRIM; i < NROOTS; i++, root += PRIM) {
    g[i + 1] = 1;
    for (int j = i; j > 0; j--)
      g[j] = g[j] != 0 ? static_cast<std::uint8_t>(g[j - 1] ^ t.alpha[Modnn(t.index[g[j]] + root)]) : g[j - 1];
    g[0] = t.alpha[Modnn(t.index[g[0]] + root)];
  }
  for (int i = 0; i <= NROOTS; i++) t.poly[i] = t.index[g[i]];
  for (int i = 0; i < NROOTS; i++) {
    const int rootlog = Modnn((FCR + i) * PRIM);
    for (int b = 0; b < 8; b++) t.rootbits[b][i] = t.alpha[Modnn(t.index[1 << b] + rootlog)];
  }
  return t;
}

constexpr Tables tab = Maketables();

}  // namespace

void Encode8(const std::uint8_t* data, std::uint8_t* parity, int pad) {
  if (pad < 0) pad = 0;
  std::uint8_t cell[NROOTS] = {};
  const int n = NN - NROOTS - pad;
  for (int i = 0; i < n; i++) {
    const int feedback = tab.index[data[i] ^ cell[0]];
    if (feedback != A0) {
      for (int j = 1; j < NROOTS; j++) cell[j] ^= tab.exp[feedback + tab.poly[NROOTS - j]];
    }
    std::memmove(cell, cell + 1, NROOTS - 1);
    cell[NROOTS - 1] = feedback != A0 ? tab.exp[feedback + tab.poly[0]] : 0;
  }
  std::memcpy(parity, cell, NROOTS);
}

// Berlekamp-Massey for the locator, Chien search for its roots, Forney for
// the error values.
int Decode8(std::uint8_t* codeword, int* positions, int count, int pad) {
  if (pad < 0 || pad > NN - NROOTS || count < 0 || count > NROOTS) return -1;
  if (count > 0 && positions == nullptr) return -1;
  const int len = NN - pad;

  // Syndromes by Horner's rule, then kept in log form. A step multiplies
  // all of them by their roots at once, bit by bit of each syndrome (a
  // constant factor is linear over the bits): 32 roots as two vectors of 16
  // bytes in registers, where a table lookup a root would wait on the last.
  using t_bytes = std::uint8_t __attribute__((vector_size(16)));
  using t_signedbytes = std::int8_t __attribute__((vector_size(16)));
  t_bytes roots[8][2];
  std::memcpy(roots, tab.rootbits.data(), sizeof roots);
  t_bytes lo, hi;
  std::memset(&lo, codeword[0], sizeof lo);
  hi = lo;
  for (int j = 1; j < len; j++) {
    t_bytes d;
    std::memset(&d, codeword[j], sizeof d);
    t_bytes termlo[8], termhi[8];
    t_bytes vlo = lo, vhi = hi;
    // Bit 7 first: it is the sign of the byte; doubling brings up the next.
    for (int b = 7; b >= 0; b--) {
      termlo[b] = roots[b][0] & reinterpret_cast<t_bytes>(reinterpret_cast<t_signedbytes>(vlo) < 0);
      termhi[b] = roots[b][1] & reinterpret_cast<t_bytes>(reinterpret_cast<t_signedbytes>(vhi) < 0);
      vlo += vlo;
      vhi += vhi;
    }
    lo = d ^ ((termlo[0] ^ termlo[1]) ^ (termlo[2] ^ termlo[3])) ^ ((termlo[4] ^ termlo[5]) ^ (termlo[6] ^ termlo[7]));
    hi = d ^ ((termhi[0] ^ termhi[1]) ^ (termhi[2] ^ termhi[3])) ^ ((termhi[4] ^ termhi[5]) ^ (termhi[6] ^ termhi[7]));
  }
  std::uint8_t s[NROOTS];
  std::memcpy(s, &lo, sizeof lo);
  std::memcpy(s + sizeof lo, &hi, sizeof hi);
  unsigned any = 0;
  for (int i = 0; i < NROOTS; i++) {
    any |= s[i];
    s[i] = tab.index[s[i]];
  }
  if (any == 0) return 0;

  // Locator, seeded with the erasure locator (value form).
  std::uint8_t lambda[NROOTS + 1] = {};
  lambda[0] = 1;
  for (int i = 0; i < count; i++) {
    const int pos = positions[i];
    if (pos < 0 || pos >= NN) return -1;
    const int u = Modnn(PRIM * (NN - 1 - pos));
    for (int j = i + 1; j > 0; j--) {
      const int l = tab.index[lambda[j - 1]];
      if (l != A0) lambda[j] ^= tab.exp[u + l];
    }
  }
  std::uint8_t b[NROOTS + 1];  // log form
  for (int i = 0; i <= NROOTS; i++) b[i] = tab.index[lambda[i]];

  int el = count;
  for (int r = count + 1; r <= NROOTS; r++) {
    unsigned discr = 0;
    for (int i = 0; i < r; i++) {
      if (lambda[i] != 0 && s[r - i - 1] != A0) discr ^= tab.exp[tab.index[lambda[i]] + s[r - i - 1]];
    }
    const int dlog = tab.index[discr];
    if (dlog == A0) {
      std::memmove(b + 1, b, NROOTS);
      b[0] = A0;
      continue;
    }
    std::uint8_t t[NROOTS + 1];
    t[0] = lambda[0];
    for (int i = 0; i < NROOTS; i++) {
      t[i + 1] = b[i] != A0 ? static_cast<std::uint8_t>(lambda[i + 1] ^ tab.exp[dlog + b[i]]) : lambda[i + 1];
    }
    if (2 * el <= r + count - 1) {
      el = r + count - el;
      for (int i = 0; i <= NROOTS; i++) {
        b[i] = lambda[i] == 0 ? A0 : static_cast<std::uint8_t>(Modnn(tab.index[lambda[i]] - dlog + NN));
      }
    } else {
      std::memmove(b + 1, b, NROOTS);
      b[0] = A0;
    }
    std::memcpy(lambda, t, sizeof lambda);
  }

  // Locator to log form.
  int deglambda = 0;
  for (int i = 0; i <= NROOTS; i++) {
    lambda[i] = tab.index[lambda[i]];
    if (lambda[i] != A0) deglambda = i;
  }

  // Chien search over all 255 positions.
  std::uint8_t reg[NROOTS + 1];
  std::memcpy(reg + 1, lambda + 1, NROOTS);
  int root[NROOTS];
  int loc[NROOTS];
  int nroots = 0;
  for (int i = 1, k = IPRIM - 1; i <= NN; i++, k = Modnn(k + IPRIM)) {
    unsigned q = 1;
    for (int j = deglambda; j > 0; j--) {
      if (reg[j] != A0) {
        reg[j] = static_cast<std::uint8_t>(Modnn(reg[j] + j));
        q ^= tab.alpha[reg[j]];
      }
    }
    if (q != 0) continue;
    root[nroots] = i;
    loc[nroots] = k;
    if (++nroots == deglambda) break;
  }
  if (deglambda != nroots) return -1;

  // Evaluator Omega = S * Lambda mod x^32 (log form).
  const int degomega = deglambda - 1;
  std::uint8_t omega[NROOTS + 1];
  for (int i = 0; i <= degomega; i++) {
    unsigned v = 0;
    for (int j = i; j >= 0; j--) {
      if (s[i - j] != A0 && lambda[j] != A0) v ^= tab.exp[s[i - j] + lambda[j]];
    }
    omega[i] = tab.index[v];
  }

  // Forney; the factor alpha^(root*(FCR-1)) accounts for FCR != 1.
  for (int j = nroots - 1; j >= 0; j--) {
    unsigned num1 = 0;
    for (int i = degomega; i >= 0; i--) {
      if (omega[i] != A0) num1 ^= tab.alpha[(omega[i] + i * root[j]) % NN];
    }
    const int num2 = tab.alpha[(root[j] * (FCR - 1) + NN) % NN];
    unsigned den = 0;
    for (int i = (deglambda < NROOTS - 1 ? deglambda : NROOTS - 1) & ~1; i >= 0; i -= 2) {
      if (lambda[i + 1] != A0) den ^= tab.alpha[(lambda[i + 1] + i * root[j]) % NN];
    }
    if (num1 != 0 && loc[j] >= pad) {
      codeword[loc[j] - pad] ^= tab.alpha[(tab.index[num1] + tab.index[num2] + NN - tab.index[den]) % NN];
    }
  }
  if (positions != nullptr) {
    for (int i = 0; i < nroots; i++) positions[i] = loc[i];
  }
  return nroots;
}

}  // namespace gs
