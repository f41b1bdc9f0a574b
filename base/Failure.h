#pragma once

#include <stdexcept>
#include <string>

namespace brantel {

// A failure that carries the message shown to the user ("Stream read error").
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The error box's form of a message: a "." is appended unless the last byte
// already is "." or has a lower value.
std::string ErrorBoxText(const std::string& message);

}  // namespace brantel
