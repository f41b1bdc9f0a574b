/*
 * Completes messages for the error box; an empty one comes back unchanged.
 */
#include "base/Failure.h"

namespace brantel {

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace brantel
