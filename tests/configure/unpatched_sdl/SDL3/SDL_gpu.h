/* A stand-in for a public SDL header without the project's additions. */
#define SDL_PROP_GPU_DEVICE_CREATE_NAME_STRING "SDL.gpu.device.create.name"
