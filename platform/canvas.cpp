// The geometry every canvas shares: pixel rectangles and the feathered rims,
// the triangle form of anti-aliased fills and strokes.
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>

namespace trillora {

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

void outlineMiters(const Vertex* p, int n, bool closed, std::vector<Point>& m) {
  m.assign(size_t(n), Point{0, 0});
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const Point& a = p[i].position;
    const Point& b = p[(i + 1) % n].position;
    area += a.x * b.y - b.x * a.y;
  }
  float sign = area >= 0 ? 1.f : -1.f;
  // Edge i runs from point i to i + 1; a repeated point (a pill's straight
  // sides have length 0) makes an edge without a direction, which counts as
  // its neighbours' corner rather than a corner of its own.
  const int edges = closed ? n : n - 1;
  thread_local std::vector<Point> normals;
  normals.assign(size_t(std::max(edges, 0)), Point{0, 0});
  for (int i = 0; i < edges; ++i) {
    float dx = p[(i + 1) % n].position.x - p[i].position.x, dy = p[(i + 1) % n].position.y - p[i].position.y;
    float len = std::sqrt(dx * dx + dy * dy);
    // For a positive (clockwise on screen) loop, (dy, -dx) points outward.
    if (len >= 1e-6f) normals[size_t(i)] = {sign * dy / len, -sign * dx / len};
  }
  auto has = [](Point v) { return v.x != 0 || v.y != 0; };
  // The nearest edge with a direction before / after point i.
  auto before = [&](int i) {
    for (int k = 1; k <= edges; ++k) {
      int e = i - k;
      if (e < 0) {
        if (!closed) break;
        e += edges;
      }
      if (has(normals[size_t(e)])) return normals[size_t(e)];
    }
    return Point{0, 0};
  };
  auto after = [&](int i) {
    for (int k = 0; k < edges; ++k) {
      int e = i + k;
      if (e >= edges) {
        if (!closed) break;
        e -= edges;
      }
      if (has(normals[size_t(e)])) return normals[size_t(e)];
    }
    return Point{0, 0};
  };
  for (int i = 0; i < n; ++i) {
    Point n1 = before(i), n2 = after(i);
    if (!has(n1)) n1 = n2;
    if (!has(n2)) n2 = n1;
    Point s{n1.x + n2.x, n1.y + n2.y};
    float len = std::sqrt(s.x * s.x + s.y * s.y);
    if (len < 1e-6f) { m[size_t(i)] = n2; continue; }
    s = {s.x / len, s.y / len};
    float cosHalf = s.x * n2.x + s.y * n2.y;
    float k = cosHalf > 0.3f ? 1.f / cosHalf : kMaxMiter;  // limit sharp miters
    m[size_t(i)] = {s.x * k, s.y * k};
  }
}

namespace {
thread_local std::vector<Point> tMiters;
}  // namespace

void appendFeatheredFill(const Vertex* outline, int n, std::vector<Vertex>& verts, std::vector<int>& indices) {
  if (n < 3) return;
  outlineMiters(outline, n, true, tMiters);
  const auto& m = tMiters;
  int base = int(verts.size());
  // Inner vertices (full colour), then the rim's outer vertices (transparent).
  for (int i = 0; i < n; ++i) {
    const Point& p = outline[i].position;
    verts.push_back({{p.x - m[size_t(i)].x * 0.5f, p.y - m[size_t(i)].y * 0.5f}, outline[i].color, {0, 0}});
  }
  for (int i = 0; i < n; ++i) {
    const Point& p = outline[i].position;
    Rgba8 col = outline[i].color;
    col.a = 0;
    verts.push_back({{p.x + m[size_t(i)].x * 0.5f, p.y + m[size_t(i)].y * 0.5f}, col, {0, 0}});
  }
  for (int i = 1; i + 1 < n; ++i) indices.insert(indices.end(), {base, base + i, base + i + 1});
  for (int i = 0; i < n; ++i) {
    int a = base + i, b = base + (i + 1) % n;
    int ao = a + n, bo = b + n;
    indices.insert(indices.end(), {a, ao, bo, a, bo, b});
  }
}

void appendFeatheredStroke(const Vertex* line, int n, float half, bool closed, std::vector<Vertex>& verts,
                           std::vector<int>& indices) {
  if (n < 2) return;
  outlineMiters(line, n, closed, tMiters);
  const auto& m = tMiters;
  const float offsets[4] = {-half - 0.5f, -half + 0.5f, half - 0.5f, half + 0.5f};
  const bool opaque[4] = {false, true, true, false};
  int base = int(verts.size());
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < n; ++i) {
      Rgba8 col = line[i].color;
      if (!opaque[k]) col.a = 0;
      const Point& p = line[i].position;
      verts.push_back({{p.x + m[size_t(i)].x * offsets[k], p.y + m[size_t(i)].y * offsets[k]}, col, {0, 0}});
    }
  }
  int edges = closed ? n : n - 1;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < edges; ++i) {
      int a = base + k * n + i, b = base + k * n + (i + 1) % n;
      int ao = a + n, bo = b + n;
      indices.insert(indices.end(), {a, ao, bo, a, bo, b});
    }
  }
}

}  // namespace trillora
