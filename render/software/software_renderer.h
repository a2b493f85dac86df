// The model renderer: a copy of its settings and nothing else, so every drawing operation is
// const and copying a renderer copies its settings.
#pragma once

#include "render/software/render_pose.h"

namespace zorvane::render {

class SoftwareRenderer {
 public:
  explicit SoftwareRenderer(RenderSettings settings) : settings_(settings) {}

  const RenderSettings& settings() const { return settings_; }

 private:
  RenderSettings settings_;
};

}  // namespace zorvane::render
