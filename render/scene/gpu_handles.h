// The SDL GPU objects the frame records point at, declared without SDL: the records only carry
// the handles from the window to the GPU passes, which include SDL themselves.
#pragma once

struct SDL_GPUDevice;
struct SDL_GPUBuffer;
struct SDL_GPUTexture;
