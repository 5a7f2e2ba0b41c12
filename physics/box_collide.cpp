// Two boxes: separating axes, then a clipped face manifold or one edge point.
#include "physics/box_collide.h"

#include <cmath>

namespace Veruruve {
namespace Physics {
namespace {

// Edges whose directions' cross product is shorter than this (the sine of
// their angle, about 0.06°) are parallel enough that the face axes decide:
// the cross product's direction would be mostly rounding.
constexpr float kParallelSine = 1e-3f;
// An axis must overlap less than kPreferred times the depth of the axis it
// replaces, less kPreferredMargin times the smallest half-size, before it
// takes over: face axes of the first box, then of the second, then edges.
// Resting boxes then keep one reference face from step to step instead of
// flipping between near-equal axes (and their manifolds).
constexpr float kPreferred = 0.95f;
constexpr float kPreferredMargin = 1e-3f;

// The parts of a feature id. Face contacts: which box holds the reference
// face, the reference face, the incident face and the point's tag; edge
// contacts: the two edges.
constexpr std::uint32_t kFaceOfFirst = 0, kFaceOfSecond = 1, kEdges = 2;

float absolute(float v) { return v < 0 ? -v : v; }

float component(const vec3f& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

bool meets(float depth) { return depth >= 0 && depth < INFINITY; }

float smallestHalf(const BoxShape& box) {
  float m = box.halfSize.x;
  if (box.halfSize.y < m) m = box.halfSize.y;
  if (box.halfSize.z < m) m = box.halfSize.z;
  return m;
}

// The axis the boxes overlap least along, as chosen so far.
struct Axis {
  std::uint32_t kind = kFaceOfFirst;
  int i = 0, j = 0;  // face axis i of its box; edge axes a_i x b_j
  // Face axes: the axis times sign points from the first box toward the
  // second.
  float sign = 1;
  float depth = 0;
  bool found = false;
};

// Takes the candidate when the current axis has none or the candidate
// overlaps clearly less.
void consider(Axis* best, const Axis& candidate, float margin) {
  if (!best->found || candidate.depth < kPreferred * best->depth - margin) *best = candidate;
}

// Face contact: the reference face is face `axis` of ref, on the side of
// refNormal; the points are those of inc's most opposed face inside the
// reference face's side planes and below its plane.
struct ClipVertex {
  float x, y, z;  // along the reference face's u, v and outward normal
  std::uint32_t tag;  // what made the point (see clipTag)
  int outEdge;        // the edge leaving it: incident edge 0-3, or side plane 4-7
};

// A convex polygon gains at most one vertex per clip plane (4 + 4); rounding
// could let a nearly flat one cross a plane more often, and the clip then
// keeps what fits rather than writing past its buffers.
constexpr int kMaxClip = 8;

// A point's tag: an incident corner (0-3), an incident edge cut by a side
// plane (4-19), or a corner of the reference face, where two of its side
// planes meet (20-23).
std::uint32_t clipTag(int edge, int plane) {
  if (edge < 4) return static_cast<std::uint32_t>(4 + 4 * edge + plane);
  const int first = edge - 4 < plane ? edge - 4 : plane;   // a u plane, 0 or 1
  const int second = edge - 4 < plane ? plane : edge - 4;  // a v plane, 2 or 3
  return static_cast<std::uint32_t>(20 + 2 * first + (second - 2));
}

// Keeps the part of the polygon where the coordinate along plane's axis,
// times sign, is at most limit (Sutherland-Hodgman). Plane numbers: 0 is
// u <= hu, 1 is -u <= hu, 2 is v <= hv, 3 is -v <= hv.
int clipAgainst(const ClipVertex* in, int count, int plane, float limit, ClipVertex* out) {
  const bool alongU = plane < 2;
  const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const ClipVertex& p = in[k];
    const ClipVertex& q = in[k + 1 == count ? 0 : k + 1];
    const float dp = sign * (alongU ? p.x : p.y) - limit;
    const float dq = sign * (alongU ? q.x : q.y) - limit;
    if (dp <= 0 && n < kMaxClip) out[n++] = p;
    if ((dp <= 0) != (dq <= 0) && n < kMaxClip) {
      const float t = dp / (dp - dq);
      ClipVertex cut;
      cut.x = p.x + (q.x - p.x) * t;
      cut.y = p.y + (q.y - p.y) * t;
      cut.z = p.z + (q.z - p.z) * t;
      // Pin the cut onto the plane: the interpolation can miss it by a bit.
      if (alongU) cut.x = sign * limit; else cut.y = sign * limit;
      cut.tag = clipTag(p.outEdge, plane);
      // Leaving the kept side, the new edge runs along the plane; entering
      // it, the edge goes on where p's edge did.
      cut.outEdge = dp <= 0 ? 4 + plane : p.outEdge;
      out[n++] = cut;
    }
  }
  return n;
}

// Twice the area of the triangle (p, q, r) in the face's plane, signed.
float area(const ClipVertex& p, const ClipVertex& q, const ClipVertex& r) {
  return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Picks four of the count points (count > 4) by index, in kept[]: the
// deepest (the highest z's opposite: the lowest z), the one farthest from
// it, then the ones adding the largest area on either side. Ties go to the
// earlier point.
void pickFour(const ClipVertex* p, int count, bool kept[kMaxClip]) {
  for (int k = 0; k < count; ++k) kept[k] = false;
  int first = 0;
  for (int k = 1; k < count; ++k)
    if (p[k].z < p[first].z) first = k;
  int second = first == 0 ? 1 : 0;
  float far = -1;
  for (int k = 0; k < count; ++k) {
    if (k == first) continue;
    const float dx = p[k].x - p[first].x, dy = p[k].y - p[first].y;
    const float squared = dx * dx + dy * dy;
    if (squared > far) {
      far = squared;
      second = k;
    }
  }
  kept[first] = kept[second] = true;
  // The largest triangle on the diagonal, then the point that adds the most
  // area outside that triangle's edges.
  int third = -1;
  float best = -1;
  for (int k = 0; k < count; ++k) {
    if (kept[k]) continue;
    const float a = absolute(area(p[first], p[second], p[k]));
    if (third < 0 || a > best) {
      best = a;
      third = k;
    }
  }
  kept[third] = true;
  const int corners[3] = {first, second, third};
  const float orientation = area(p[first], p[second], p[third]) < 0 ? -1.0f : 1.0f;
  int fourth = -1;
  best = -1;
  for (int k = 0; k < count; ++k) {
    if (kept[k]) continue;
    float added = 0;
    for (int e = 0; e < 3; ++e) {
      // Outside edge e when on the other side of it than the triangle.
      const float a = -orientation * area(p[corners[e]], p[corners[(e + 1) % 3]], p[k]);
      if (a > 0) added += a;
    }
    if (fourth < 0 || added > best) {
      best = added;
      fourth = k;
    }
  }
  kept[fourth] = true;
}

int faceContact(const BoxShape& ref, int axis, const vec3f& refNormal, float refSign,
                const BoxShape& inc, std::uint32_t kind, bool refIsSecond,
                BoxContactManifold* out) {
  const int ui = (axis + 1) % 3, vi = (axis + 2) % 3;
  const vec3f& u = ref.axes[ui];
  const vec3f& v = ref.axes[vi];
  const float hu = component(ref.halfSize, ui), hv = component(ref.halfSize, vi);
  const float hn = component(ref.halfSize, axis);

  // The incident face: the one of inc whose outward normal is most opposed
  // to the reference normal (the lowest axis on a tie).
  int k = 0;
  float most = absolute(dot(inc.axes[0], refNormal));
  for (int m = 1; m < 3; ++m) {
    const float a = absolute(dot(inc.axes[m], refNormal));
    if (a > most) {
      most = a;
      k = m;
    }
  }
  const float incSign = dot(inc.axes[k], refNormal) > 0 ? -1.0f : 1.0f;
  const int ki = (k + 1) % 3, kj = (k + 2) % 3;
  const vec3f faceCentre = inc.centre + inc.axes[k] * (incSign * component(inc.halfSize, k));
  const vec3f du = inc.axes[ki] * component(inc.halfSize, ki);
  const vec3f dv = inc.axes[kj] * component(inc.halfSize, kj);
  const vec3f corners[4] = {faceCentre + du + dv, faceCentre - du + dv, faceCentre - du - dv,
                            faceCentre + du - dv};

  // In the reference face's frame: x along u, y along v, z along the
  // outward normal, all from the box's centre.
  ClipVertex buffers[2][kMaxClip];
  for (int c = 0; c < 4; ++c) {
    const vec3f r = corners[c] - ref.centre;
    buffers[0][c] = {dot(r, u), dot(r, v), dot(r, refNormal), static_cast<std::uint32_t>(c), c};
  }
  int count = 4, from = 0;
  const float limits[4] = {hu, hu, hv, hv};
  for (int plane = 0; plane < 4 && count > 0; ++plane) {
    count = clipAgainst(buffers[from], count, plane, limits[plane], buffers[1 - from]);
    from = 1 - from;
  }
  // Below the reference face only.
  ClipVertex below[kMaxClip];
  int kept = 0;
  for (int c = 0; c < count; ++c)
    if (buffers[from][c].z <= hn) below[kept++] = buffers[from][c];
  if (kept == 0) return 0;
  bool chosen[kMaxClip];
  for (int c = 0; c < kept; ++c) chosen[c] = true;
  if (kept > 4) pickFour(below, kept, chosen);

  const std::uint32_t refFace = static_cast<std::uint32_t>(2 * axis + (refSign < 0 ? 1 : 0));
  const std::uint32_t incFace = static_cast<std::uint32_t>(2 * k + (incSign < 0 ? 1 : 0));
  const vec3f normal = refIsSecond ? refNormal : -refNormal;
  out->count = 0;
  for (int c = 0; c < kept; ++c) {
    if (!chosen[c]) continue;
    const ClipVertex& p = below[c];
    BoxContactPoint& point = out->points[out->count++];
    // Midway between the incident point and the reference plane.
    const float mid = (p.z + hn) * 0.5f;
    point.position = ref.centre + u * p.x + v * p.y + refNormal * mid;
    point.normal = normal;
    point.depth = hn - p.z;
    point.feature = kind << 14 | refFace << 11 | incFace << 8 | p.tag;
  }
  return out->count;
}

// The edge of box parallel to its axis `along` that reaches farthest along
// direction: its midpoint and its id (the axis and the two other signs).
vec3f supportEdge(const BoxShape& box, int along, const vec3f& direction, std::uint32_t* id) {
  vec3f mid = box.centre;
  std::uint32_t bits = 0;
  for (int step = 1; step <= 2; ++step) {
    const int k = (along + step) % 3;
    const bool positive = dot(box.axes[k], direction) >= 0;
    mid += box.axes[k] * (positive ? component(box.halfSize, k) : -component(box.halfSize, k));
    bits = bits << 1 | (positive ? 1u : 0u);
  }
  *id = static_cast<std::uint32_t>(4 * along) + bits;
  return mid;
}

float clampTo(float value, float half) {
  if (value < -half) return -half;
  if (value > half) return half;
  return value;
}

// normal: the edge axis, unit, from a toward b.
void edgeContact(const BoxShape& a, const BoxShape& b, const Axis& axis, const vec3f& normal,
                 BoxContactManifold* out) {
  std::uint32_t edgeA = 0, edgeB = 0;
  const vec3f pa = supportEdge(a, axis.i, normal, &edgeA);
  const vec3f pb = supportEdge(b, axis.j, -normal, &edgeB);
  const vec3f& da = a.axes[axis.i];
  const vec3f& db = b.axes[axis.j];
  // The closest points of the two edge lines, pa + s da and pb + t db,
  // kept on the edges.
  const vec3f r = pa - pb;
  const float aa = dot(da, da), bb = dot(db, db), ab = dot(da, db);
  const float ar = dot(da, r), br = dot(db, r);
  const float denominator = aa * bb - ab * ab;  // > 0: the edges are not parallel
  const float s = clampTo((ab * br - ar * bb) / denominator, component(a.halfSize, axis.i));
  const float t = clampTo((aa * br - ab * ar) / denominator, component(b.halfSize, axis.j));
  const vec3f onA = pa + da * s;
  const vec3f onB = pb + db * t;
  BoxContactPoint& point = out->points[0];
  point.position = (onA + onB) * 0.5f;
  point.normal = -normal;
  point.depth = axis.depth;
  point.feature = kEdges << 14 | edgeA << 4 | edgeB;
  out->count = 1;
}

}  // namespace

bool collideBoxBox(const BoxShape& a, const BoxShape& b, BoxContactManifold* out) {
  out->count = 0;
  const vec3f d = b.centre - a.centre;
  const float smallest = smallestHalf(a) < smallestHalf(b) ? smallestHalf(a) : smallestHalf(b);
  const float margin = kPreferredMargin * smallest;

  // Everything the 15 axes need, in a's and b's frames: r[i][j] = a_i . b_j,
  // and the centres' offset along each box's axes.
  float r[3][3], size[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = dot(a.axes[i], b.axes[j]);
      size[i][j] = absolute(r[i][j]);
    }
  const float ta[3] = {dot(d, a.axes[0]), dot(d, a.axes[1]), dot(d, a.axes[2])};
  const float tb[3] = {dot(d, b.axes[0]), dot(d, b.axes[1]), dot(d, b.axes[2])};
  const float ha[3] = {a.halfSize.x, a.halfSize.y, a.halfSize.z};
  const float hb[3] = {b.halfSize.x, b.halfSize.y, b.halfSize.z};

  // Face axes of a, then of b; each taken toward the other box. A depth
  // below zero separates the boxes; so does one that is not a finite
  // number, which only a box of broken numbers gives.
  Axis face;
  for (int i = 0; i < 3; ++i) {
    Axis c;
    c.kind = kFaceOfFirst;
    c.i = i;
    c.sign = ta[i] < 0 ? -1.0f : 1.0f;
    c.depth = ha[i] + (hb[0] * size[i][0] + hb[1] * size[i][1] + hb[2] * size[i][2]) -
              absolute(ta[i]);
    c.found = true;
    if (!meets(c.depth)) return false;
    consider(&face, c, margin);
  }
  for (int j = 0; j < 3; ++j) {
    Axis c;
    c.kind = kFaceOfSecond;
    c.i = j;
    c.sign = tb[j] < 0 ? -1.0f : 1.0f;
    c.depth = (ha[0] * size[0][j] + ha[1] * size[1][j] + ha[2] * size[2][j]) + hb[j] -
              absolute(tb[j]);
    c.found = true;
    if (!meets(c.depth)) return false;
    consider(&face, c, margin);
  }
  // Edge axes a_i x b_j, through their components in a's frame (0,
  // -r[i2][j], r[i1][j]) and in b's (r[i][j2], 0, -r[i][j1]): the same
  // projections with a third of the arithmetic, and the signs drop out of
  // the depth, so a frame of either handedness gives the same result.
  Axis edge;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float sine = squareRoot(r[i1][j] * r[i1][j] + r[i2][j] * r[i2][j]);
      if (!(sine > kParallelSine)) continue;
      const float t = ta[i2] * r[i1][j] - ta[i1] * r[i2][j];
      const float reachA = ha[i1] * size[i2][j] + ha[i2] * size[i1][j];
      const float reachB = hb[j1] * size[i][j2] + hb[j2] * size[i][j1];
      Axis c;
      c.kind = kEdges;
      c.i = i;
      c.j = j;
      c.depth = (reachA + reachB - absolute(t)) / sine;
      c.found = true;
      if (!meets(c.depth)) return false;
      if (!edge.found || c.depth < edge.depth) edge = c;
    }

  const bool edgeWins = edge.found && edge.depth < kPreferred * face.depth - margin;
  if (!edgeWins) {
    if (face.kind == kFaceOfFirst) {
      faceContact(a, face.i, a.axes[face.i] * face.sign, face.sign, b, kFaceOfFirst, false, out);
    } else {
      // b's reference face looks toward a.
      const float sign = -face.sign;
      faceContact(b, face.i, b.axes[face.i] * sign, sign, a, kFaceOfSecond, true, out);
    }
    if (out->count > 0) return true;
    // No corner of the incident face lies over the reference face: the
    // boxes meet edge to edge past it.
    if (!edge.found) return false;
  }
  const vec3f along = normalised(cross(a.axes[edge.i], b.axes[edge.j]));
  edgeContact(a, b, edge, dot(d, along) < 0 ? -along : along, out);
  return true;
}

}  // namespace Physics
}  // namespace Veruruve
