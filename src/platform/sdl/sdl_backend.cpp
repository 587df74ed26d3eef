// Placeholder until the SDL backend lands.
#include "platform/sdl/sdl_backend.h"

namespace kirune {

std::unique_ptr<Backend> CreateSdlBackend()
{
    throw DisplayUnavailable("no display backend built");
}

}  // namespace kirune
