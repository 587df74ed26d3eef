// A build without a speech service.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/speech/speech.h"

namespace kirune {

std::unique_ptr<Speaker> OpenSpeaker(std::string& problem)
{
    problem = "this build of the player was made without speech";
    return nullptr;
}

}  // namespace kirune
