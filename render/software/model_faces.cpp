// One face of the face loop: visibility, colour, explosion, vertices, the surface sample, the
// near clip at z = 0, projection, back-face culling, then a line or a filled polygon (or their
// view-space capture).
#include <cmath>
#include <vector>

#include "render/software/model_draw.h"
#include "render/software/screen_clip.h"
#include "render/software/span_fill.h"

namespace zorvane::render {

namespace {

// The face's normal turned like the model (without moving or scaling it) and its mean depth.
SurfaceSample surface_sample(const ModelDraw& draw, const assets::Face& face,
                             const std::vector<Vec3>& vertices) {
  RenderPose turned = draw.pose;
  turned.x = turned.y = turned.z = 0;
  turned.scale = 1;
  const Vec3 n = rotate({face.normal_x, face.normal_y, face.normal_z}, turned, 0);
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  SurfaceSample sample;
  if (length > 0.0001) {
    sample.attributes = {static_cast<float>(n.x / length), static_cast<float>(n.y / length),
                         static_cast<float>(n.z / length), 0.0F};
  }
  double depth = 0;
  for (const Vec3& v : vertices) depth += v.z;
  sample.attributes[3] = static_cast<float>(depth / static_cast<double>(vertices.size()));
  return sample;
}

// Cuts the face at the eye plane z = 0 into `clipped`; fewer than two (lines) or three
// (polygons) vertices left means nothing is drawn and leaves it empty.
void near_clip(const std::vector<Vec3>& vertices, bool exact, std::vector<Vec3>& clipped) {
  clipped.clear();
  if (vertices.size() == 2) {
    const Vec3 &a = vertices[0], &b = vertices[1];
    if (a.z < 0 && b.z < 0) return;
    // Always crossed from the first vertex to the second, whichever end is behind.
    const Vec3 crossing = near_intersection(a, b, exact);
    clipped.push_back(a.z < 0 ? crossing : a);
    clipped.push_back(b.z < 0 ? crossing : b);
    return;
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vec3& vertex = vertices[i];
    const Vec3& next = vertices[(i + 1) % vertices.size()];
    if (vertex.z >= 0) clipped.push_back(vertex);
    if ((vertex.z >= 0) != (next.z >= 0)) clipped.push_back(near_intersection(vertex, next, exact));
  }
  if (clipped.size() < 3) clipped.clear();
}

// Twice the signed area of the projected outline; not negative is clockwise or degenerate on
// the downward-y screen.
double signed_area(const std::vector<ScreenPoint>& points) {
  double area = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const ScreenPoint& a = points[i];
    const ScreenPoint& b = points[(i + 1) % points.size()];
    area += a.x * b.y - a.y * b.x;
  }
  return area;
}

// Hi-res draws hand their lines and fills physical coordinates.
ScreenPoint physical(ScreenPoint p, const ModelDraw& draw) {
  if (draw.hi_res) {
    p.x *= draw.settings.scale;
    p.y *= draw.settings.scale;
  }
  return p;
}

void capture(ModelDraw& draw, ShapePrimitiveKind kind, const std::vector<Vec3>& vertices,
             const FaceMaterial& material) {
  ShapePrimitive primitive;
  primitive.kind = kind;
  primitive.colour = material.colour;
  primitive.texture = material.texture;
  const assets::TextureImage* texture = material.texture;
  for (size_t i = 0; i < vertices.size(); ++i) {
    ShapePrimitiveVertex vertex{vertices[i].x, vertices[i].y, vertices[i].z, 0, 0};
    if (texture != nullptr) {
      vertex.u =
          texture->coordinates[2 * (i % 4)] + static_cast<double>(draw.pose.texture_scroll[0]);
      vertex.v =
          texture->coordinates[2 * (i % 4) + 1] + static_cast<double>(draw.pose.texture_scroll[1]);
    }
    primitive.vertices.push_back(vertex);
  }
  draw.capture->primitives.push_back(std::move(primitive));
}

void draw_face_line(ModelDraw& draw, const std::vector<ScreenPoint>& projected,
                    const FaceColour& colour) {
  const PhysicalPixels physical_pixels(draw.target, draw.hi_res);
  ScreenPoint a = physical(projected[0], draw), b = physical(projected[1], draw);
  if (!clip_screen_line(a, b, draw.target, draw.exact)) return;
  draw_line(draw.target, a, b, colour, draw.settings.colour_base, draw.settings.scale,
            draw.settings.line_width);
}

void fill_face(ModelDraw& draw, const std::vector<ScreenPoint>& projected,
               const FaceMaterial& material, const SurfaceSample& sample) {
  const assets::TextureImage* texture = material.texture;
  std::vector<RasterVertex>& polygon = draw.face_lists.polygon;
  polygon.clear();
  for (size_t i = 0; i < projected.size(); ++i) {
    RasterVertex vertex;
    static_cast<ScreenPoint&>(vertex) = physical(projected[i], draw);
    if (texture != nullptr) {
      vertex.u = texture->coordinates[2 * (i % 4)];
      vertex.v = texture->coordinates[2 * (i % 4) + 1];
    }
    polygon.push_back(vertex);
  }
  const PhysicalPixels physical_pixels(draw.target, draw.hi_res);
  const std::vector<RasterVertex>& clipped = clip_screen_polygon(
      polygon, draw.target, draw.exact, draw.face_lists.clipped, draw.face_lists.spare);
  const uint8_t base = draw.settings.colour_base;
  if (texture != nullptr) {
    fill_source_textured_polygon(draw.target, clipped, *texture, draw.pose.texture_scroll, base,
                                 draw.hi_res, draw.surface, sample);
  } else {
    fill_source_polygon(draw.target, clipped, material.colour, base, draw.pose, draw.hi_res,
                        draw.surface, sample);
  }
}

void record_polygon(RenderDiagnostics& diagnostics, const std::vector<Vec3>& vertices,
                    const std::vector<ScreenPoint>& projected, double area) {
  PolygonRenderDiagnostics& polygon = diagnostics.polygons.emplace_back();
  for (const Vec3& v : vertices) polygon.view_vertices.push_back({v.x, v.y, v.z});
  for (const ScreenPoint& p : projected) polygon.screen_vertices.push_back({p.x, p.y});
  polygon.signed_area = area;
}

}  // namespace

void draw_face(ModelDraw& draw, const assets::Face& face) {
  const assets::Shape& shape = draw.shape;
  const RenderPose& pose = draw.pose;
  // Exploding faces fly apart and are all drawn; a record that cannot be used draws the face.
  if (pose.explosion == 0 && face.id >= 0 &&
      static_cast<size_t>(face.id) < shape.visibility.size()) {
    if (!faces_viewer(draw, shape.visibility[static_cast<size_t>(face.id)])) return;
  }
  const FaceMaterial material = draw.material(face, draw.next_warp());
  const Vec3 offset = explosion_offset(face, pose);
  if (face.is_point == 1) return draw_sprite_face(draw, face, material, offset);

  // The decoder does not promise that a face's indices lie inside the frame's points.
  std::vector<Vec3>* vertices = &draw.face_lists.vertices;
  vertices->clear();
  bool behind = false;
  for (const uint8_t index : face.vertices) {
    if (index >= draw.rotated.size()) return;
    vertices->push_back(draw.rotated[index] + offset);
    behind = behind || vertices->back().z < 0;
  }
  if (vertices->size() < 2) return;
  const SurfaceSample sample =
      draw.surface != nullptr ? surface_sample(draw, face, *vertices) : SurfaceSample{};
  // Texture coordinates belong to the four corners: a cut face would smear them.
  if (material.texture != nullptr && behind) return;
  if (behind) {
    near_clip(*vertices, draw.exact, draw.face_lists.near_clipped);
    vertices = &draw.face_lists.near_clipped;
    if (vertices->empty()) return;
  }

  std::vector<ScreenPoint>& projected = draw.face_lists.projected;
  projected.clear();
  if (pose.explosion == 0 && !behind && !draw.projected.empty()) {
    // Unmoved corners in front of the eye: the draw projected them already.
    for (const uint8_t index : face.vertices) projected.push_back(draw.projected[index]);
  } else {
    for (const Vec3& v : *vertices) projected.push_back(draw.project(v));
  }

  if (vertices->size() == 2) {
    if (draw.capture != nullptr) {
      return capture(draw, ShapePrimitiveKind::kLine, *vertices, {material.colour});
    }
    return draw_face_line(draw, projected, material.colour);
  }
  const double area = signed_area(projected);
  if (draw.diagnostics != nullptr) record_polygon(*draw.diagnostics, *vertices, projected, area);
  if (draw.settings.cull_back_faces == 1 && face.is_point == 0 && area >= 0) return;
  if (draw.capture != nullptr) {
    return capture(draw, ShapePrimitiveKind::kPolygon, *vertices, material);
  }
  fill_face(draw, projected, material, sample);
}

}  // namespace zorvane::render
