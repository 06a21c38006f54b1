// Robust orientation and in-circle predicates.
//
// Notation. eps = 2^-53, the unit roundoff of double under round-to-nearest.
// An "expansion" e[0..n) is a sum of doubles stored in increasing order of
// magnitude, pairwise non-overlapping (the lowest set bit of a component lies
// above the highest set bit of every smaller one) and free of zero components;
// its value is the exact sum and its sign is the sign of its last component.
// The empty expansion is zero.
//
// Error-free transformations (each returns the rounded result r and the exact
// error t, so that the real operation equals r + t):
//   two_sum(a, b), two_diff(a, b): Knuth's branch-free sum and difference;
//   two_product(a, b): Dekker's product through splitting each factor into two
//   halves of at most 26 significant bits (splitter 2^27 + 1).
// On top of them: sum of two expansions (merge by magnitude, then one two_sum
// sweep), scaling by one double (two_product per component, carried by
// two_sum) and the product of two expansions (sum of scalings).
//
// Exactness needs the absence of overflow and underflow. Every supported
// coordinate is 0 or an integer multiple of q = 2^-252 (the spacing of doubles
// at 2^-200), and rounding keeps a multiple of q^k a multiple of q^k, so every
// non-zero intermediate of a degree-k term is at least q^k >= 2^-1008, which is
// a normal double. With magnitudes at most 2^200 every degree-4 term stays
// below 2^820, far from overflow even after splitting. The filters' error
// bounds rest on the same relative-error model; a multiple of q^k below
// 2^53 q^k is representable, so an evaluation whose permanent is too small
// for its bound to be a normal double has not rounded at all.
//
// This file must be compiled without contraction into fused multiply-adds
// (-ffp-contract=off) and without -ffast-math; both would break the
// error-free transformations.
#include "kernel/meshing/predicates.hpp"

#include <cmath>

namespace vantorel::kernel::meshing {
namespace {

constexpr double kEps = 0x1p-53;
constexpr double kSplitter = 134217729.0;  // 2^27 + 1

// Bounds on the rounding error of the plain evaluations, relative to the
// permanent (the same expression with every term taken by magnitude). The
// leading coefficients count the rounding steps that reach the sign; the
// second-order terms cover the products of those steps and the rounding of
// the permanent and of the bound itself.
static_assert(kOrientBound == (3.0 + 32.0 * kEps) * kEps);
static_assert(kIncircleBound == (10.0 + 256.0 * kEps) * kEps);

inline void two_sum(double a, double b, double& r, double& t) {
  r = a + b;
  const double b_part = r - a;
  const double a_part = r - b_part;
  t = (a - a_part) + (b - b_part);
}

inline void two_diff(double a, double b, double& r, double& t) {
  r = a - b;
  const double b_part = a - r;
  const double a_part = r + b_part;
  t = (a - a_part) + (b_part - b);
}

inline void split(double a, double& hi, double& lo) {
  const double c = kSplitter * a;
  const double big = c - a;
  hi = c - big;
  lo = a - hi;
}

inline void two_product(double a, double b, double& r, double& t) {
  r = a * b;
  double a_hi;
  double a_lo;
  double b_hi;
  double b_lo;
  split(a, a_hi, a_lo);
  split(b, b_hi, b_lo);
  const double err1 = r - a_hi * b_hi;
  const double err2 = err1 - a_lo * b_hi;
  const double err3 = err2 - a_hi * b_lo;
  t = a_lo * b_lo - err3;
}

// An expansion with room for N components, filled in place.
template <int N>
struct Expansion {
  double c[N];
  int n = 0;
};

inline int sign_of(const double* e, int n) {
  if (n == 0) return 0;
  return e[n - 1] > 0.0 ? 1 : -1;
}

// h = e + f. h must have room for ne + nf components and must not alias e or f.
int sum(const double* e, int ne, const double* f, int nf, double* h) {
  if (ne == 0) {
    for (int i = 0; i < nf; ++i) h[i] = f[i];
    return nf;
  }
  if (nf == 0) {
    for (int i = 0; i < ne; ++i) h[i] = e[i];
    return ne;
  }
  // Take the components of both inputs in increasing order of magnitude and
  // carry a running sum q; every rounding error that falls out below q is a
  // finished component of the result.
  int i = 0;
  int j = 0;
  auto next = [&]() {
    if (j >= nf || (i < ne && std::fabs(e[i]) < std::fabs(f[j]))) return e[i++];
    return f[j++];
  };
  double q = next();
  int nh = 0;
  while (i < ne || j < nf) {
    const double g = next();
    double r;
    double t;
    two_sum(q, g, r, t);
    if (t != 0.0) h[nh++] = t;
    q = r;
  }
  if (q != 0.0) h[nh++] = q;
  return nh;
}

// h = e * b. h must have room for 2 * ne components.
int scale(const double* e, int ne, double b, double* h) {
  if (ne == 0 || b == 0.0) return 0;
  int nh = 0;
  double q;
  double t;
  two_product(e[0], b, q, t);
  if (t != 0.0) h[nh++] = t;
  for (int i = 1; i < ne; ++i) {
    double p_hi;
    double p_lo;
    two_product(e[i], b, p_hi, p_lo);
    double s;
    two_sum(q, p_lo, s, t);
    if (t != 0.0) h[nh++] = t;
    two_sum(p_hi, s, q, t);
    if (t != 0.0) h[nh++] = t;
  }
  if (q != 0.0) h[nh++] = q;
  return nh;
}

// out = e * f, with the product of a scaling per component of f summed up.
template <int NE, int NF>
Expansion<2 * NE * NF> product(const Expansion<NE>& e, const Expansion<NF>& f) {
  Expansion<2 * NE * NF> acc;
  Expansion<2 * NE * NF> tmp;
  double part[2 * NE];
  for (int k = 0; k < f.n; ++k) {
    const int np = scale(e.c, e.n, f.c[k], part);
    tmp.n = sum(acc.c, acc.n, part, np, tmp.c);
    for (int i = 0; i < tmp.n; ++i) acc.c[i] = tmp.c[i];
    acc.n = tmp.n;
  }
  return acc;
}

template <int NA, int NB>
Expansion<NA + NB> add(const Expansion<NA>& a, const Expansion<NB>& b) {
  Expansion<NA + NB> out;
  out.n = sum(a.c, a.n, b.c, b.n, out.c);
  return out;
}

template <int N>
Expansion<N> negated(Expansion<N> e) {
  for (int i = 0; i < e.n; ++i) e.c[i] = -e.c[i];
  return e;
}

Expansion<2> exact_difference(double a, double b) {
  Expansion<2> out;
  double r;
  double t;
  two_diff(a, b, r, t);
  if (t != 0.0) out.c[out.n++] = t;
  if (r != 0.0) out.c[out.n++] = r;
  return out;
}

Expansion<2> exact_product(double a, double b) {
  Expansion<2> out;
  double r;
  double t;
  two_product(a, b, r, t);
  if (t != 0.0) out.c[out.n++] = t;
  if (r != 0.0) out.c[out.n++] = r;
  return out;
}

// The orientation determinant. When the differences a - c and b - c are
// exact (as they are for points of one grid or along one parameter line,
// where the plain evaluation is most often undecided), it is
// (a - c).x (b - c).y - (a - c).y (b - c).x, two exact products; otherwise
// it is expanded in the raw coordinates:
// ax*by - ay*bx + bx*cy - by*cx + cx*ay - cy*ax.
int orient2d_exact(PlanePoint a, PlanePoint b, PlanePoint c) {
  double acx, acy, bcx, bcy, acx_t, acy_t, bcx_t, bcy_t;
  two_diff(a.x, c.x, acx, acx_t);
  two_diff(a.y, c.y, acy, acy_t);
  two_diff(b.x, c.x, bcx, bcx_t);
  two_diff(b.y, c.y, bcy, bcy_t);
  if (acx_t == 0.0 && acy_t == 0.0 && bcx_t == 0.0 && bcy_t == 0.0) {
    const auto total = add(exact_product(acx, bcy), negated(exact_product(acy, bcx)));
    return sign_of(total.c, total.n);
  }
  const auto ab = add(exact_product(a.x, b.y), negated(exact_product(a.y, b.x)));
  const auto bc = add(exact_product(b.x, c.y), negated(exact_product(b.y, c.x)));
  const auto ca = add(exact_product(c.x, a.y), negated(exact_product(c.y, a.x)));
  const auto total = add(add(ab, bc), ca);
  return sign_of(total.c, total.n);
}

// Exact products of plain doubles and of expansions alike.
Expansion<2> exact_times(double a, double b) { return exact_product(a, b); }
template <int NE, int NF>
Expansion<2 * NE * NF> exact_times(const Expansion<NE>& e, const Expansion<NF>& f) {
  return product(e, f);
}

// The exact sign of the in-circle determinant from the differences p - d,
// given as doubles when each is one (as it is for points of one grid or near
// each other, which is where the plain evaluation is most often undecided:
// the corners of a grid cell are exactly cocircular), so that the terms stay
// small expansions, or as two-component expansions otherwise.
template <class D>
int incircle_sign(const D& adx, const D& ady, const D& bdx, const D& bdy, const D& cdx, const D& cdy) {
  const auto minor_bc = add(exact_times(bdx, cdy), negated(exact_times(cdx, bdy)));
  const auto minor_ca = add(exact_times(cdx, ady), negated(exact_times(adx, cdy)));
  const auto minor_ab = add(exact_times(adx, bdy), negated(exact_times(bdx, ady)));
  const auto alift = add(exact_times(adx, adx), exact_times(ady, ady));
  const auto blift = add(exact_times(bdx, bdx), exact_times(bdy, bdy));
  const auto clift = add(exact_times(cdx, cdx), exact_times(cdy, cdy));
  const auto total =
      add(add(product(minor_bc, alift), product(minor_ca, blift)), product(minor_ab, clift));
  return sign_of(total.c, total.n);
}

// A double-double stage for exact differences. A value hi + lo is kept
// with |lo| at most half an ulp of hi (so |lo| <= eps |hi|). With exact
// inputs each step below is exact but for the roundings named; bounding them
// with the relative-error model (the operands lie far inside the range where
// it holds, see the top of the file) gives, to first order in eps^2:
//   sum_of_products(x, y, z, w) = x y + z w   within 3.01 eps^2 (|x y| + |z w|),
//   times(a, b)                 = a b         within 8.01 eps^2 |a| |b|,
//   plus(a, b)                  = a + b       within 3.02 eps^2 (|a| + |b|).
// A term lift × minor built from them lies within 14.05 eps^2 of lift × the
// minor's permanent, and the two sums add 6.06 eps^2 of the sum of those, so
// the determinant lies within 20.11 eps^2 P of its exact value, P being the
// filter's permanent. The computed permanent is P to within 7 eps, so
// 2^-100 P̃ = 64 eps^2 P̃ bounds the error three times over.
struct Double2 {
  double hi;
  double lo;
};

inline Double2 renormalized(double hi, double lo) {
  Double2 r;
  two_sum(hi, lo, r.hi, r.lo);
  return r;
}

// The rounded product and its exact error: by Dekker's splitting, or with
// Fma by one fused multiply-add, which gives the same two numbers (the
// error of a rounded product is a double, and both find it exactly) in two
// instructions instead of seventeen. The stages below come in both forms;
// the fused one runs where the processor has the instruction.
template <bool Fma>
[[gnu::always_inline]] inline void product_and_error(double a, double b, double& r, double& t) {
  if constexpr (Fma) {
    r = a * b;
    t = __builtin_fma(a, b, -r);
  } else {
    two_product(a, b, r, t);
  }
}

template <bool Fma>
[[gnu::always_inline]] inline Double2 sum_of_products(double x, double y, double z, double w) {
  double p1, e1, p2, e2, s, t;
  product_and_error<Fma>(x, y, p1, e1);
  product_and_error<Fma>(z, w, p2, e2);
  two_sum(p1, p2, s, t);
  return renormalized(s, t + (e1 + e2));
}

template <bool Fma>
[[gnu::always_inline]] inline Double2 times(const Double2& a, const Double2& b) {
  double p, e;
  product_and_error<Fma>(a.hi, b.hi, p, e);
  return renormalized(p, e + (a.hi * b.lo + a.lo * b.hi));
}

inline Double2 plus(const Double2& a, const Double2& b) {
  double s, e;
  two_sum(a.hi, b.hi, s, e);
  return renormalized(s, e + (a.lo + b.lo));
}

// The in-circle determinant of exact differences p - d in double-double,
// and the permanent of its filter; false when the permanent lies outside the
// range where the bound below stays a normal double (or is NaN), and the
// exact stage decides alone.
template <bool Fma>
[[gnu::always_inline]] inline bool incircle_double2_terms(double adx, double ady, double bdx, double bdy, double cdx,
                                   double cdy, Double2& det, double& permanent) {
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  permanent = (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) * alift +
              (std::fabs(cdx * ady) + std::fabs(adx * cdy)) * blift +
              (std::fabs(adx * bdy) + std::fabs(bdx * ady)) * clift;
  if (!(permanent >= 0x1p-600 && permanent <= 0x1p+900)) return false;
  const Double2 bc = sum_of_products<Fma>(bdx, cdy, -cdx, bdy);
  const Double2 ca = sum_of_products<Fma>(cdx, ady, -adx, cdy);
  const Double2 ab = sum_of_products<Fma>(adx, bdy, -bdx, ady);
  det = plus(plus(times<Fma>(sum_of_products<Fma>(adx, adx, ady, ady), bc),
                  times<Fma>(sum_of_products<Fma>(bdx, bdx, bdy, bdy), ca)),
             times<Fma>(sum_of_products<Fma>(cdx, cdx, cdy, cdy), ab));
  return true;
}

// The in-circle sign from exact differences p - d, when the double-double
// determinant decides it; 0 when it does not (an exactly cocircular
// quadruple among them), and the exact stage answers. Points near one circle
// whose differences are doubles (the loop points of a round hole, taken in
// one after another) leave the plain filter undecided by the thousand in a
// single face, while their determinants stand far above this stage's bound.
template <bool Fma>
[[gnu::always_inline]] inline int incircle_double2_with(double adx, double ady, double bdx,
                                                        double bdy, double cdx, double cdy) {
  Double2 det;
  double permanent;
  if (!incircle_double2_terms<Fma>(adx, ady, bdx, bdy, cdx, cdy, det, permanent)) return 0;
  const double bound = 0x1p-100 * permanent;
  if (std::fabs(det.hi) - std::fabs(det.lo) > bound) return det.hi > 0.0 ? 1 : -1;
  return 0;
}

// The in-circle sign when some differences p - d are not doubles: each is
// h + l exactly (two_diff), |l| <= eps |h|, and the determinant D(h + l) is
// D(h) in double-double plus its first-order change F in the tails, both
// over h; 0 when that does not decide (and the exact stage answers). The
// loop points of a round hole off the origin have such differences, and
// their determinants, though far above this stage's error, lie below the
// plain filter's bound.
//
// Error, relative to the permanent P of h (every term of D by magnitude):
// D(h) as above within 20.11 eps^2 P; every term of D is a product of four
// differences, each off by a factor within 1 +- eps, so the part of D(h + l)
// beyond first order stays within ((1 + eps)^4 - 1 - 4 eps) P < 6.01 eps^2 P;
// F, evaluated below with at most 7 roundings on any path, is off by at
// most 7.01 eps times the same expression taken by magnitude, which is at
// most 4 eps P. That is 54.2 eps^2 P in all, and 2^-98 P̃ = 256 eps^2 P̃
// covers it four times over. Range: every non-zero intermediate, tails
// included, is a multiple of q^k with k its degree (see the top of the
// file), so none leaves the normal range once P does not.
template <bool Fma>
[[gnu::always_inline]] inline int incircle_with_tails_with(const double h[6], const double l[6]) {
  const double adx = h[0], ady = h[1], bdx = h[2], bdy = h[3], cdx = h[4], cdy = h[5];
  const double ladx = l[0], lady = l[1], lbdx = l[2], lbdy = l[3], lcdx = l[4], lcdy = l[5];
  Double2 det;
  double permanent;
  if (!incircle_double2_terms<Fma>(adx, ady, bdx, bdy, cdx, cdy, det, permanent)) return 0;
  // D = alift m_bc + blift m_ca + clift m_ab, with lift = dx^2 + dy^2 and
  // m_bc = bdx cdy - cdx bdy (and so on around); F = sum of
  // d(lift) m + lift d(m) for the three pairs.
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double m_bc = bdx * cdy - cdx * bdy;
  const double m_ca = cdx * ady - adx * cdy;
  const double m_ab = adx * bdy - bdx * ady;
  const double d_alift = 2.0 * (adx * ladx + ady * lady);
  const double d_blift = 2.0 * (bdx * lbdx + bdy * lbdy);
  const double d_clift = 2.0 * (cdx * lcdx + cdy * lcdy);
  const double d_bc = (lbdx * cdy + bdx * lcdy) - (lcdx * bdy + cdx * lbdy);
  const double d_ca = (lcdx * ady + cdx * lady) - (ladx * cdy + adx * lcdy);
  const double d_ab = (ladx * bdy + adx * lbdy) - (lbdx * ady + bdx * lady);
  const double first = ((d_alift * m_bc + alift * d_bc) + (d_blift * m_ca + blift * d_ca)) +
                       (d_clift * m_ab + clift * d_ab);
  double s;
  double e;
  two_sum(det.hi, first, s, e);
  const double rest = e + det.lo;
  const double bound = 0x1p-98 * permanent;
  if (std::fabs(s) > bound + 2.0 * std::fabs(rest)) return s > 0.0 ? 1 : -1;
  return 0;
}

#if defined(__x86_64__) || defined(__i386__)
bool has_fma() {
  static const bool fma = __builtin_cpu_supports("fma");
  return fma;
}
[[gnu::target("fma")]] int incircle_double2_fma(double adx, double ady, double bdx, double bdy,
                                                double cdx, double cdy) {
  return incircle_double2_with<true>(adx, ady, bdx, bdy, cdx, cdy);
}
[[gnu::target("fma")]] int incircle_with_tails_fma(const double h[6], const double l[6]) {
  return incircle_with_tails_with<true>(h, l);
}
#endif

int incircle_double2(double adx, double ady, double bdx, double bdy, double cdx, double cdy) {
#if defined(__x86_64__) || defined(__i386__)
  if (has_fma()) return incircle_double2_fma(adx, ady, bdx, bdy, cdx, cdy);
#endif
  return incircle_double2_with<false>(adx, ady, bdx, bdy, cdx, cdy);
}

int incircle_with_tails(const double h[6], const double l[6]) {
#if defined(__x86_64__) || defined(__i386__)
  if (has_fma()) return incircle_with_tails_fma(h, l);
#endif
  return incircle_with_tails_with<false>(h, l);
}

// The in-circle determinant with d moved to the origin:
//   | adx ady alift |
//   | bdx bdy blift |   with pdx = px - dx, pdy = py - dy, plift = pdx^2 + pdy^2,
//   | cdx cdy clift |
// expanded along the lift column.
int incircle_exact(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) {
  {
    double adx, ady, bdx, bdy, cdx, cdy, adx_t, ady_t, bdx_t, bdy_t, cdx_t, cdy_t;
    two_diff(a.x, d.x, adx, adx_t);
    two_diff(a.y, d.y, ady, ady_t);
    two_diff(b.x, d.x, bdx, bdx_t);
    two_diff(b.y, d.y, bdy, bdy_t);
    two_diff(c.x, d.x, cdx, cdx_t);
    two_diff(c.y, d.y, cdy, cdy_t);
    if (adx_t == 0.0 && ady_t == 0.0 && bdx_t == 0.0 && bdy_t == 0.0 && cdx_t == 0.0 &&
        cdy_t == 0.0) {
      if (const int decided = incircle_double2(adx, ady, bdx, bdy, cdx, cdy)) return decided;
      return incircle_sign(adx, ady, bdx, bdy, cdx, cdy);
    }
    const double h[6] = {adx, ady, bdx, bdy, cdx, cdy};
    const double l[6] = {adx_t, ady_t, bdx_t, bdy_t, cdx_t, cdy_t};
    if (const int decided = incircle_with_tails(h, l)) return decided;
  }
  return incircle_sign(exact_difference(a.x, d.x), exact_difference(a.y, d.y),
                       exact_difference(b.x, d.x), exact_difference(b.y, d.y),
                       exact_difference(c.x, d.x), exact_difference(c.y, d.y));
}

// Whether the four values fall into two pairs of equal values.
inline bool two_equal_pairs(double p, double q, double r, double s) {
  return (p == q && r == s) || (p == r && q == s) || (p == s && q == r);
}

}  // namespace

bool is_supported_coordinate(double value) {
  const double m = std::fabs(value);
  if (m == 0.0) return true;
  return m >= kMinCoordinateMagnitude && m <= kMaxCoordinateMagnitude;
}

PlanePoint snap_tiny_coordinates(PlanePoint p) {
  const auto snap = [](double c) { return std::fabs(c) < kMinCoordinateMagnitude ? std::copysign(0.0, c) : c; };
  return {snap(p.x), snap(p.y)};
}

int orient2d_past_filter(PlanePoint a, PlanePoint b, PlanePoint c) {
  // Three points on one grid line: exactly collinear, nothing to expand.
  if ((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) return 0;
  return orient2d_exact(a, b, c);
}

int incircle_past_filter(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) {
  // The corners of an axis-parallel rectangle (a grid cell) are exactly
  // cocircular. More generally, when the x values form two equal pairs and
  // so do the y values, the determinant is exactly 0: with different pairings
  // the points are such corners (or lie on one axis-parallel line), with the
  // same pairing two of them coincide, which repeats a row or zeroes one.
  if (two_equal_pairs(a.x, b.x, c.x, d.x) && two_equal_pairs(a.y, b.y, c.y, d.y)) return 0;
  return incircle_exact(a, b, c, d);
}

}  // namespace vantorel::kernel::meshing
