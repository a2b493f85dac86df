/* A stand-in for a public SDL header without the project's additions. */
#define SDL_PROP_RENDERER_GPU_DEVICE_POINTER "SDL.renderer.gpu.device"
