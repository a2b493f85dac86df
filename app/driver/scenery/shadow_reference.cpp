/*
 * Renders one CPU mask from the unrounded inputs and holds four masks against it: the given GPU
 * mask, then three CPU masks that each have one group of inputs rounded to float. Because a
 * variant changes a single group, the differences in its line come from that group's rounding. The
 * light direction is passed on as given in all of them.
 */
#include "app/driver/scenery/shadow_reference.h"

#include "app/driver/scenery/scenery_diagnostics.h"
#include "render/raylight/shadow_mask.h"

namespace zorvane::app {
namespace {

// The round trip through float keeps the type but drops what float cannot hold: 16777217 comes
// back as 16777216.
double reference_single(double v) {
  return static_cast<double>(static_cast<float>(v));
}

render::shadows::Vec3 reference_single(const render::shadows::Vec3& v) {
  return {reference_single(v.x), reference_single(v.y), reference_single(v.z)};
}

// The scene's casters with every corner rounded to single precision.
render::shadows::Scene reference_single_scene(const render::shadows::Scene& scene) {
  render::shadows::Scene out;
  out.reset_for_frame(false);
  // Takes each triangle by value, so the rounding leaves the caller's scene unchanged.
  for (render::shadows::Triangle t : scene.triangles) {
    t.a = reference_single(t.a);
    t.b = reference_single(t.b);
    t.c = reference_single(t.c);
    out.add(t);
  }
  out.build();
  return out;
}

// The casters as the GPU passes read them back from the packed records: a corner and two edges
// in single precision, the other corners summed in single precision.
render::shadows::Scene reference_uploaded_scene(const render::shadows::Scene& scene) {
  std::vector<render::shadows::Scene::GpuNode> nodes;
  std::vector<render::shadows::Scene::GpuTriangle> packed;
  render::shadows::Scene out;
  out.reset_for_frame(false);
  if (!scene.pack_gpu(nodes, packed)) return out;
  for (const render::shadows::Scene::GpuTriangle& t : packed) {
    // With k = 0 this yields the record's origin, with k = 1 the origin plus the edge. The sum is
    // made in float before it is widened, so it can lose more than rounding the corner itself
    // would: origin 16777216 plus edge 1 stays 16777216.
    const auto corner = [&](const std::array<float, 4>& edge, float k) {
      return render::shadows::Vec3{static_cast<double>(t.origin[0] + k * edge[0]),
                                   static_cast<double>(t.origin[1] + k * edge[1]),
                                   static_cast<double>(t.origin[2] + k * edge[2])};
    };
    out.add({.a = corner(t.edge1, 0.0F), .b = corner(t.edge1, 1.0F), .c = corner(t.edge2, 1.0F)});
  }
  out.build();
  return out;
}

}  // namespace

std::vector<std::string> shadow_reference_lines(
    const render::shadows::Scene& scene, const render::shadows::Camera& camera,
    const render::shadows::Vec3& light,
    const std::optional<render::shadows::ReceiverPlane>& receiver,
    std::span<const uint8_t> gpu_mask, render::RowWorkers* workers) {
  // Light, workers and the trailing arguments are fixed here, so two masks can differ only through
  // the scene, camera or plane passed in.
  const auto mask_of = [&](const render::shadows::Scene& s, const render::shadows::Camera& c,
                           const std::optional<render::shadows::ReceiverPlane>& r) {
    std::vector<uint8_t> mask;
    render::shadows::render_mask(s, c, light, r, mask, workers, false, false, std::nullopt);
    return mask;
  };
  const std::vector<uint8_t> reference = mask_of(scene, camera, receiver);
  std::vector<std::string> lines{
      shadow_reference_line(compare_shadow_masks(reference, gpu_mask), light)};

  lines.push_back(shadow_reference_line(
      "shadow-float-geometry-reference",
      compare_shadow_masks(reference, mask_of(reference_single_scene(scene), camera, receiver))));

  // The camera is copied whole and four fields are rounded; whatever else it holds keeps the
  // caller's value.
  render::shadows::Camera single_camera = camera;
  single_camera.focal_x = reference_single(camera.focal_x);
  single_camera.focal_y = reference_single(camera.focal_y);
  single_camera.center_x = reference_single(camera.center_x);
  single_camera.center_y = reference_single(camera.center_y);
  std::optional<render::shadows::ReceiverPlane> single_plane = receiver;
  // Without a receiver plane the variant rounds the camera alone.
  if (single_plane) {
    single_plane->point = reference_single(single_plane->point);
    single_plane->normal = reference_single(single_plane->normal);
  }
  lines.push_back(shadow_reference_line(
      "shadow-float-camera-plane-reference",
      compare_shadow_masks(reference, mask_of(scene, single_camera, single_plane))));

  lines.push_back(shadow_reference_line(
      "shadow-float-upload-reference",
      compare_shadow_masks(reference, mask_of(reference_uploaded_scene(scene), camera, receiver))));
  return lines;
}

}  // namespace zorvane::app
